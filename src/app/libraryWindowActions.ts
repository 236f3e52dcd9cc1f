import type {
  EditorDocument,
  Folder,
  Id,
  ImportReport,
  LibraryExport,
  NoteScope,
  NoteSort,
  NoteSummary,
  PortableLibrary,
  SearchScope,
  TextSize,
  ThemeMode,
} from '../storage';
import type { DraftContent } from '../domain/types';
import type { ImageInput } from './attachments';
import type { PaneWidths } from './appLayout';

/** Everything a library window does, as its components call it. */
export interface LibraryWindowActions {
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
