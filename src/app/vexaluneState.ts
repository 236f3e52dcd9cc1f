import type {
  EditorDocument,
  Folder,
  Id,
  ImportReport,
  LibraryExport,
  Note,
  NoteScope,
  NoteSort,
  NoteSummary,
  PortableLibrary,
  SearchScope,
  TextSize,
  ThemeMode,
} from '../storage';
import type { DraftContent } from '../domain/types';
import type { IncomingVersion } from '../features/editor';
import type { ImageInput } from './attachments';
import type { PaneWidths } from './appLayout';
import type { Banner } from './notices';
import type { SaveStatus } from './saveScheduler';
import { initialLibraryList } from './useLibraryList';
import type { LibraryListState } from './useLibraryList';
import { initialOpenNote } from './useOpenNote';
import { initialViewPreferences } from './useViewPreferences';
import type { ViewPreferences } from './useViewPreferences';

/** What a library window shows: its list, its open note, its view and its notice. */
export interface VexaluneState extends LibraryListState, ViewPreferences {
  status: 'loading' | 'ready' | 'error';
  initError: string | null;
  /** Why the library cannot be written; null when edits can be saved. */
  readOnlyReason: string | null;
  currentNote: Note | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  banner: Banner | null;
  focusTitleToken: number;
  editorVersion: number;
  /** A newer stored version of the open note for its editor to take in. */
  incoming: IncomingVersion | null;
}

export interface VexaluneActions {
  selectScope(scope: NoteScope): Promise<void>;
  selectNote(noteId: Id): Promise<void>;
  backToNoteList(): Promise<void>;
  setSearch(text: string): Promise<void>;
  setSearchScope(mode: SearchScope): Promise<void>;
  setSort(sort: NoteSort): Promise<void>;
  listNotesForPalette(): Promise<NoteSummary[]>;
  revealFolderInSidebar(folderId: Id): void;
  onEdit(noteId: Id, title: string, content: DraftContent): void;
  /** The open note's title and body as last edited, saved or not. */
  liveDraft(noteId: Id): { title: string; content: EditorDocument } | null;
  retrySave(): Promise<void>;
  reloadCurrentNote(): Promise<void>;
  flushAll(): Promise<void>;
  hasUnsavedChanges(): boolean;
  createNote(): Promise<void>;
  createFolder(name: string, parentId: Id | null): Promise<Folder>;
  renameFolder(id: Id, name: string): Promise<void>;
  moveFolder(folderId: Id, parentId: Id | null, index: number): Promise<void>;
  deleteFolder(id: Id): Promise<void>;
  moveNote(noteId: Id, folderId: Id): Promise<void>;
  setArchived(noteId: Id, archived: boolean): Promise<void>;
  setTrashed(noteId: Id, trashed: boolean): Promise<void>;
  duplicateNote(noteId: Id): Promise<void>;
  importLibrary(library: PortableLibrary): Promise<ImportReport>;
  /** Whether the store reads a picked library file itself (importLibraryFile). */
  importsLibraryFiles(): boolean;
  /** Imports a library file the store picks and reads; null when cancelled. */
  importLibraryFile(): Promise<ImportReport | null>;
  exportLibrary(): Promise<LibraryExport>;
  addImageToCurrentNote(noteId: Id, input: ImageInput): Promise<Id | null>;
  resolveAttachmentUrl(attachmentId: Id): Promise<string | null>;
  reloadAfterSync(): Promise<void>;
  toggleFolder(id: Id): void;
  setPaneWidths(widths: PaneWidths): void;
  setAppearance(values: { theme: ThemeMode; textSize: TextSize }): void;
  toggleSidebarSection(section: 'library' | 'folders'): void;
  toggleSidebarPane(): void;
  toggleNoteListPane(): void;
  reportError(error: unknown): void;
  /** A warning in the banner, for a flow that went through with something missing. */
  warn(message: string): void;
  dismissBanner(): void;
}

export function initialVexaluneState(): VexaluneState {
  const open = initialOpenNote();
  return {
    status: 'loading',
    initError: null,
    readOnlyReason: null,
    ...initialLibraryList(),
    currentNote: open.note,
    saveStatus: open.saveStatus,
    saveError: open.saveError,
    editorVersion: open.editorVersion,
    incoming: open.incoming,
    ...initialViewPreferences(),
    banner: null,
    focusTitleToken: 0,
  };
}
