/** Opaque identifier of a folder, note or attachment. */
export type Id = string;

/** Integer milliseconds since the Unix epoch, UTC. */
export type Timestamp = number;

/** Version of the document format; every local write stores it. */
export const CONTENT_VERSION = 1;

export interface EditorMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface EditorNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: EditorNode[];
  marks?: EditorMark[];
  text?: string;
}

export interface EditorDocument {
  type: 'doc';
  content?: EditorNode[];
}

/**
 * A draft's document, or a function that builds it: the editor hands on its
 * immutable document and the JSON is made only when a save or a reader needs it.
 */
export type DraftContent = EditorDocument | (() => EditorDocument);

export type FolderRole = 'inbox';

export interface Folder {
  id: Id;
  parentId: Id | null;
  name: string;
  siblingOrder: number;
  createdAt: Timestamp;
  updatedAt: Timestamp;
  protectedRole: FolderRole | null;
}

export interface Note {
  id: Id;
  folderId: Id;
  title: string;
  content: EditorDocument;
  contentVersion: number;
  plainText: string;
  createdAt: Timestamp;
  updatedAt: Timestamp;
  revision: number;
  archivedAt: Timestamp | null;
  trashedAt: Timestamp | null;
}

/** The list form of a note, without its document. */
export interface NoteSummary {
  id: Id;
  folderId: Id;
  title: string;
  preview: string;
  updatedAt: Timestamp;
  createdAt: Timestamp;
  revision: number;
  archivedAt: Timestamp | null;
  trashedAt: Timestamp | null;
}

export interface Attachment {
  id: Id;
  originalName: string;
  mediaType: string;
  byteLength: number;
  createdAt: Timestamp;
  checksum?: string;
  ownedRelativePath?: string;
}

export interface NoteAttachmentLink {
  noteId: Id;
  attachmentId: Id;
}

export type NoteScope =
  | { kind: 'all' }
  | { kind: 'inbox' }
  | { kind: 'archive' }
  | { kind: 'trash' }
  | { kind: 'folder'; folderId: Id };

export type SortKey = 'updatedAt' | 'title';
export type SortDirection = 'asc' | 'desc';

export interface NoteSort {
  key: SortKey;
  direction: SortDirection;
}

export type SearchScope = 'current' | 'all';

export interface NoteQuery {
  scope: NoteScope;
  search?: string;
  searchScope?: SearchScope;
  sort: NoteSort;
}

export interface SaveNoteInput {
  noteId: Id;
  expectedRevision: number;
  title: string;
  content: EditorDocument;
}

export interface SaveReceipt {
  noteId: Id;
  revision: number;
  updatedAt: Timestamp;
}

export type ThemeMode = 'light' | 'dark';
export type TextSize = 'small' | 'medium' | 'large';

export interface RevisionConflict {
  kind: 'revision-conflict';
  noteId: Id;
  expectedRevision: number;
  actualRevision: number;
}

/** The interface's remembered state; every key optional. */
export interface UiPreferences {
  selectedScope?: NoteScope;
  selectedNoteId?: Id | null;
  expandedFolderIds?: Id[];
  paneWidths?: { sidebar: number; list: number };
  sort?: NoteSort;
  theme?: ThemeMode;
  textSize?: TextSize;
  sidebarLibraryCollapsed?: boolean;
  sidebarFoldersCollapsed?: boolean;
  sidebarPaneCollapsed?: boolean;
  noteListPaneCollapsed?: boolean;
}
