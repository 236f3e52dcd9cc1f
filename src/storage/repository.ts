import type {
  Attachment,
  EditorDocument,
  Folder,
  Id,
  Note,
  NoteAttachmentLink,
  NoteQuery,
  NoteSummary,
  SaveNoteInput,
  SaveReceipt,
  Timestamp,
  UiPreferences,
} from '../domain/types';
import type { LibrarySnapshot } from '../domain/seed';

export type { LibrarySnapshot };

/** Schema version of the portable library file. */
export const PORTABLE_SCHEMA_VERSION = 1;

export interface LibraryCounts {
  all: number;
  inbox: number;
  archive: number;
  trash: number;
  /** Active notes per folder, descendants included. */
  byFolder: Record<Id, number>;
}

export interface AddAttachmentInput {
  originalName: string;
  mediaType: string;
  bytes: Uint8Array;
  /** Keeps a reference that already exists in a document. */
  id?: Id;
}

export interface PortableAttachment extends Omit<Attachment, 'ownedRelativePath'> {
  dataBase64: string;
}

export interface PortableLibrary {
  schemaVersion: number;
  contentVersion: number;
  exportedAt: Timestamp;
  app: { name: string; version: string };
  folders: Folder[];
  notes: Note[];
  attachments: PortableAttachment[];
  noteAttachments: Array<{ noteId: Id; attachmentId: Id }>;
}

/** An attachment exported without its bytes: its file was missing or could not be read. */
export interface MissingAttachmentFile {
  id: Id;
  originalName: string;
}

/**
 * An export as the store answers it: the portable library, and beside it,
 * never part of the file, the attachments it carries without bytes.
 */
export interface LibraryExport extends PortableLibrary {
  missingAttachmentFiles?: MissingAttachmentFile[];
}

/** A library that cannot be written opens for reading, and says why. */
export type LibraryAccess = { readOnly: false } | { readOnly: true; reason: string };

export interface ImportOptions {
  idPolicy?: 'remap';
}

export interface ImportReport {
  importedFolders: number;
  importedNotes: number;
  importedAttachments: number;
  warnings: string[];
  /** Each id of the imported file mapped to the id it received. */
  idMap: Record<Id, Id>;
}

export interface CreateFolderInput {
  name: string;
  parentId: Id | null;
}

export interface CreateNoteInput {
  folderId: Id;
  title?: string;
  content?: EditorDocument;
}

/**
 * The one way the interface reaches the library. Every operation is
 * asynchronous and fails only with a `RepositoryError`.
 */
/** What the library answers for the notes written since a change count. */
export interface NotesSince {
  count: number;
  /** Each note once, archived and trashed ones as they are; null: not known. */
  notes: Note[] | null;
  /** Whether any folder was written since. */
  folders: boolean;
}

/**
 * A save's answer with what a window needs to keep the lists it holds: the
 * receipt, the change count just before and just after its one commit (null
 * where the library keeps no count), the note's row as the store lists it,
 * and for each query asked whether the store lists the note. `summary` and
 * `listedIn` are null when the saved row could not be read back.
 */
export interface ListedSave {
  receipt: SaveReceipt;
  countBefore: number | null;
  countAfter: number | null;
  summary: NoteSummary | null;
  listedIn: boolean[] | null;
}

export interface NotesRepository {
  initialize(): Promise<void>;
  listFolders(): Promise<Folder[]>;
  createFolder(input: CreateFolderInput): Promise<Folder>;
  renameFolder(id: Id, name: string): Promise<Folder>;
  moveFolder(folderId: Id, parentId: Id | null, index: number): Promise<void>;
  reorderFolder(folderId: Id, index: number): Promise<void>;
  deleteFolder(id: Id): Promise<void>;
  /**
   * `lane` names the listings that a later `cancelListings` of the same lane
   * may stop while they are under way; a stopped one rejects.
   */
  listNotes(query: NoteQuery, lane?: string): Promise<NoteSummary[]>;
  /**
   * Stops the listings of `lane` that this window asked for so far and that
   * are still under way; absent where a listing cannot be stopped.
   */
  cancelListings?(lane: string): Promise<void>;
  /**
   * A count that changes with every write to the library, a sync's included;
   * absent where the library cannot tell.
   */
  changeCount?(): Promise<number>;
  /**
   * The notes written since an earlier `changeCount()`, as they are now,
   * with the count now; `notes` null when the library cannot tell. Absent
   * where the library keeps no count.
   */
  notesSince?(count: number): Promise<NotesSince>;
  getNote(id: Id): Promise<Note | null>;
  createNote(input: CreateNoteInput): Promise<Note>;
  saveNote(input: SaveNoteInput): Promise<SaveReceipt>;
  /** `saveNote`, answered with the note's row and whether each query lists it. */
  saveNoteListed(input: SaveNoteInput, queries: readonly NoteQuery[]): Promise<ListedSave>;
  duplicateNote(id: Id): Promise<Note>;
  moveNote(noteId: Id, folderId: Id): Promise<void>;
  setArchived(noteId: Id, archived: boolean): Promise<void>;
  setTrashed(noteId: Id, trashed: boolean): Promise<void>;
  counts(): Promise<LibraryCounts>;
  addAttachment(input: AddAttachmentInput): Promise<Attachment>;
  getAttachmentBytes(id: Id): Promise<Uint8Array | null>;
  linkAttachment(noteId: Id, attachmentId: Id): Promise<void>;
  getPreferences(): Promise<UiPreferences | null>;
  savePreferences(prefs: UiPreferences): Promise<void>;
  exportLibrary(): Promise<LibraryExport>;
  importLibrary(input: PortableLibrary, options?: ImportOptions): Promise<ImportReport>;
  /**
   * Imports a library file the user picks, read by the store itself so that
   * its text never passes through the page; null when the choice is
   * cancelled. Its report has no id map. Only a store that reads files has it.
   */
  importLibraryFile?(): Promise<ImportReport | null>;
  snapshot(): Promise<LibrarySnapshot>;
  describeLocation(): Promise<string>;
  /**
   * Whether changes can be saved at all, told once the library is open;
   * absent where the library is always writable.
   */
  libraryAccess?(): Promise<LibraryAccess>;
}

export type { NoteAttachmentLink };
