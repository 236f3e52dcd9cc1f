import type { Clock } from '../domain/clock';
import {
  CONTENT_VERSION,
  derivePlainText,
  derivePreview,
  emptyDocument,
  validateDocument,
} from '../domain/editorSchema';
import {
  childrenOf,
  INBOX_ROLE,
  nextSiblingOrder,
  validateDelete,
  validateMove,
} from '../domain/folders';
import type { IdSource } from '../domain/ids';
import {
  activeCountAll,
  activeCountInFolder,
  archivedCount,
  isActive,
  runQuery,
  toSummary,
  trashedCount,
} from '../domain/query';
import type { LibrarySnapshot } from '../domain/seed';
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
} from '../domain/types';
import { base64ToBytes, bytesToBase64 } from '../domain/base64';
import { NotFoundError, RevisionConflictError, ValidationError } from '../domain/errors';
import { checkPortableLibrary } from './importCheck';
import type {
  AddAttachmentInput,
  CreateFolderInput,
  CreateNoteInput,
  ImportOptions,
  ImportReport,
  LibraryCounts,
  PortableAttachment,
  PortableLibrary,
} from './repository';
import { PORTABLE_SCHEMA_VERSION } from './repository';

/** Attachment ids hold only ASCII letters, digits, "_" and "-", as in the native store. */
const SAFE_ID = /^[A-Za-z0-9_-]+$/;

function copyDocument<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function copyNote(note: Note): Note {
  return { ...note, content: copyDocument(note.content) };
}

function copyAttachment(a: Attachment): Attachment {
  return { ...a };
}

function checkContent(content: unknown): void {
  const result = validateDocument(content);
  if (!result.ok) throw new ValidationError(`Note content is invalid: ${result.errors.join('; ')}`);
}

/** Rewrites image references whose attachment was imported under a new id. */
export function remapImageIds(value: unknown, attachmentIds: ReadonlyMap<Id, Id>): unknown {
  if (Array.isArray(value)) return value.map((v) => remapImageIds(v, attachmentIds));
  if (value === null || typeof value !== 'object') return value;
  const node = { ...(value as Record<string, unknown>) };
  const attrs = node.attrs;
  if (node.type === 'image' && attrs && typeof attrs === 'object' && !Array.isArray(attrs)) {
    const old = (attrs as Record<string, unknown>).attachmentId;
    if (typeof old === 'string' && attachmentIds.has(old)) {
      node.attrs = { ...(attrs as Record<string, unknown>), attachmentId: attachmentIds.get(old) };
    }
  }
  if (Array.isArray(node.content))
    node.content = node.content.map((c) => remapImageIds(c, attachmentIds));
  return node;
}

/**
 * One library in memory with every rule of the in-browser store. Touches no
 * storage; every refusal happens before anything changes.
 */
export class LibraryCore {
  private folders: Folder[];
  private notes: Note[];
  private attachments: Attachment[];
  private links: NoteAttachmentLink[];
  private readonly bytes: Map<Id, Uint8Array>;

  constructor(
    snapshot: LibrarySnapshot,
    private readonly ids: IdSource,
    private readonly clock: Clock,
    bytes?: Map<Id, Uint8Array>,
  ) {
    this.folders = snapshot.folders.map((f) => ({ ...f }));
    this.notes = snapshot.notes.map(copyNote);
    this.attachments = snapshot.attachments.map(copyAttachment);
    this.links = snapshot.noteAttachments.map((l) => ({
      noteId: l.noteId,
      attachmentId: l.attachmentId,
    }));
    this.bytes = bytes ?? new Map();
  }

  /** The live byte map: bytes added to this core, or given to it. */
  get allAttachmentBytes(): Map<Id, Uint8Array> {
    return this.bytes;
  }

  get inboxFolderId(): Id | undefined {
    return this.folders.find((f) => f.protectedRole === INBOX_ROLE)?.id;
  }

  private folder(id: Id): Folder | undefined {
    return this.folders.find((f) => f.id === id);
  }

  private note(id: Id): Note | undefined {
    return this.notes.find((n) => n.id === id);
  }

  private requireNote(id: Id): Note {
    const note = this.note(id);
    if (!note) throw new NotFoundError(`Note ${id}`);
    return note;
  }

  listFolders(): Folder[] {
    return this.folders.map((f) => ({ ...f }));
  }

  createFolder(input: CreateFolderInput): Folder {
    const name = String(input.name ?? '').trim();
    if (name === '') throw new ValidationError('Folder name cannot be empty');
    const parentId = input.parentId ?? null;
    if (parentId !== null && !this.folder(parentId))
      throw new NotFoundError(`Parent folder ${parentId}`);
    const now = this.clock.now();
    const folder: Folder = {
      id: this.ids.next(),
      parentId,
      name,
      siblingOrder: nextSiblingOrder(this.folders, parentId),
      createdAt: now,
      updatedAt: now,
      protectedRole: null,
    };
    this.folders.push(folder);
    return { ...folder };
  }

  renameFolder(id: Id, name: string): Folder {
    const folder = this.folder(id);
    if (!folder) throw new NotFoundError(`Folder ${id}`);
    const trimmed = String(name ?? '').trim();
    if (trimmed === '') throw new ValidationError('Folder name cannot be empty');
    folder.name = trimmed;
    folder.updatedAt = this.clock.now();
    return { ...folder };
  }

  moveFolder(folderId: Id, parentId: Id | null, index: number): void {
    const failure = validateMove(this.folders, folderId, parentId ?? null);
    if (failure) throw new ValidationError(failure.message);
    const folder = this.folder(folderId)!;
    folder.parentId = parentId ?? null;
    folder.updatedAt = this.clock.now();
    this.place(folder, index);
  }

  reorderFolder(folderId: Id, index: number): void {
    const folder = this.folder(folderId);
    if (!folder) throw new NotFoundError(`Folder ${folderId}`);
    this.place(folder, index);
  }

  private place(folder: Folder, index: number): void {
    const siblings = childrenOf(this.folders, folder.parentId).filter((f) => f !== folder);
    const at = Number.isFinite(index)
      ? Math.min(Math.max(Math.trunc(index), 0), siblings.length)
      : siblings.length;
    siblings.splice(at, 0, folder);
    siblings.forEach((f, position) => {
      f.siblingOrder = position;
    });
  }

  deleteFolder(id: Id): void {
    const noteCount = this.notes.filter((n) => n.folderId === id).length;
    const failure = validateDelete(this.folders, id, noteCount);
    if (failure) throw new ValidationError(failure.message);
    this.folders = this.folders.filter((f) => f.id !== id);
  }

  listNotes(query: NoteQuery): NoteSummary[] {
    return runQuery(this.notes, this.folders, query).map((n) =>
      toSummary(n, derivePreview(n.plainText)),
    );
  }

  /** The note's row as `listNotes` gives it and, per query, whether it lists the note. */
  listedNote(
    id: Id,
    queries: readonly NoteQuery[],
  ): { summary: NoteSummary; listedIn: boolean[] } | null {
    const note = this.note(id);
    if (!note) return null;
    return {
      summary: toSummary(note, derivePreview(note.plainText)),
      listedIn: queries.map((q) => runQuery([note], this.folders, q).length > 0),
    };
  }

  getNote(id: Id): Note | null {
    const note = this.note(id);
    return note ? copyNote(note) : null;
  }

  createNote(input: CreateNoteInput): Note {
    if (!this.folder(input.folderId)) throw new NotFoundError(`Folder ${input.folderId}`);
    const content: EditorDocument =
      input.content === undefined ? emptyDocument() : copyDocument(input.content);
    checkContent(content);
    const now = this.clock.now();
    const note: Note = {
      id: this.ids.next(),
      folderId: input.folderId,
      title: input.title ?? '',
      content,
      contentVersion: CONTENT_VERSION,
      plainText: derivePlainText(content),
      createdAt: now,
      updatedAt: now,
      revision: 1,
      archivedAt: null,
      trashedAt: null,
    };
    this.notes.unshift(note);
    return copyNote(note);
  }

  saveNote(input: SaveNoteInput): SaveReceipt {
    const note = this.requireNote(input.noteId);
    if (note.revision !== input.expectedRevision) {
      throw new RevisionConflictError(input.noteId, input.expectedRevision, note.revision);
    }
    // A document the store cannot read back must never be written.
    checkContent(input.content);
    const content = copyDocument(input.content);
    note.title = input.title;
    note.content = content;
    note.plainText = derivePlainText(content);
    note.contentVersion = CONTENT_VERSION;
    note.revision += 1;
    note.updatedAt = this.clock.now();
    return { noteId: note.id, revision: note.revision, updatedAt: note.updatedAt };
  }

  duplicateNote(id: Id): Note {
    const source = this.requireNote(id);
    const now = this.clock.now();
    const copy: Note = {
      id: this.ids.next(),
      folderId: source.folderId,
      title: source.title === '' ? 'Untitled (copy)' : `${source.title} (copy)`,
      content: copyDocument(source.content),
      contentVersion: source.contentVersion,
      plainText: source.plainText,
      createdAt: now,
      updatedAt: now,
      revision: 1,
      archivedAt: null,
      trashedAt: null,
    };
    this.notes.unshift(copy);
    const copiedLinks = this.links
      .filter((l) => l.noteId === id)
      .map((l) => ({ noteId: copy.id, attachmentId: l.attachmentId }));
    this.links.push(...copiedLinks);
    return copyNote(copy);
  }

  moveNote(noteId: Id, folderId: Id): void {
    const note = this.requireNote(noteId);
    if (!this.folder(folderId)) throw new NotFoundError(`Folder ${folderId}`);
    note.folderId = folderId;
    note.updatedAt = this.clock.now();
  }

  setArchived(noteId: Id, archived: boolean): void {
    const note = this.requireNote(noteId);
    const now = this.clock.now();
    note.archivedAt = archived ? now : null;
    note.updatedAt = now;
  }

  setTrashed(noteId: Id, trashed: boolean): void {
    const note = this.requireNote(noteId);
    const now = this.clock.now();
    note.trashedAt = trashed ? now : null;
    note.updatedAt = now;
  }

  counts(): LibraryCounts {
    const inbox = this.inboxFolderId;
    const byFolder = Object.create(null) as Record<Id, number>;
    for (const f of this.folders)
      byFolder[f.id] = activeCountInFolder(this.notes, this.folders, f.id);
    return {
      all: activeCountAll(this.notes),
      inbox:
        inbox === undefined
          ? 0
          : this.notes.filter((n) => isActive(n) && n.folderId === inbox).length,
      archive: archivedCount(this.notes),
      trash: trashedCount(this.notes),
      byFolder,
    };
  }

  /** Limits are the caller's; the checksum is computed by the caller. */
  addAttachment(input: AddAttachmentInput, checksum?: string): Attachment {
    let id: Id;
    if (input.id !== undefined) {
      if (typeof input.id !== 'string' || !SAFE_ID.test(input.id)) {
        throw new ValidationError(`Unsafe attachment id: ${String(input.id)}`);
      }
      if (this.attachments.some((a) => a.id === input.id)) {
        throw new ValidationError(`Attachment ${input.id} already exists`);
      }
      id = input.id;
    } else {
      id = this.ids.next();
    }
    const attachment: Attachment = {
      id,
      originalName: input.originalName,
      mediaType: input.mediaType,
      byteLength: input.bytes.length,
      createdAt: this.clock.now(),
    };
    if (checksum !== undefined) attachment.checksum = checksum;
    this.attachments.push(attachment);
    this.bytes.set(id, input.bytes.slice());
    return copyAttachment(attachment);
  }

  linkAttachment(noteId: Id, attachmentId: Id): void {
    this.requireNote(noteId);
    if (!this.attachments.some((a) => a.id === attachmentId))
      throw new NotFoundError(`Attachment ${attachmentId}`);
    if (!this.links.some((l) => l.noteId === noteId && l.attachmentId === attachmentId)) {
      this.links.push({ noteId, attachmentId });
    }
  }

  snapshot(): LibrarySnapshot {
    return {
      folders: this.listFolders(),
      notes: this.notes.map(copyNote),
      attachments: this.attachments.map(copyAttachment),
      noteAttachments: this.links.map((l) => ({ ...l })),
    };
  }

  exportLibrary(appVersion: string): PortableLibrary {
    return {
      schemaVersion: PORTABLE_SCHEMA_VERSION,
      contentVersion: CONTENT_VERSION,
      exportedAt: this.clock.now(),
      app: { name: 'Vexalune', version: appVersion },
      folders: this.listFolders(),
      notes: this.notes.map(copyNote),
      attachments: this.attachments.map((a) => {
        const { ownedRelativePath: _path, ...rest } = a;
        const bytes = this.bytes.get(a.id);
        const portable: PortableAttachment = {
          ...rest,
          dataBase64: bytes ? bytesToBase64(bytes) : '',
        };
        return portable;
      }),
      noteAttachments: this.links.map((l) => ({ ...l })),
    };
  }

  /** Adds a portable library under new ids; the whole file is checked before anything changes. */
  importLibrary(input: PortableLibrary, _options?: ImportOptions): ImportReport {
    const checked = checkPortableLibrary(input);
    const warnings = [...checked.warnings];
    const now = this.clock.now();

    const folderIds = new Map<Id, Id>();
    const noteIds = new Map<Id, Id>();
    const attachmentIds = new Map<Id, Id>();
    for (const f of checked.folders) folderIds.set(f.id, this.ids.next());
    for (const n of checked.notes) noteIds.set(n.id, this.ids.next());
    for (const a of checked.attachments) attachmentIds.set(a.id, this.ids.next());

    const timeOr = (t: number | null | undefined) =>
      t === undefined || t === null || t === 0 ? now : t;

    const newFolders: Folder[] = checked.folders.map((f) => ({
      id: folderIds.get(f.id)!,
      parentId: f.parentId != null && folderIds.has(f.parentId) ? folderIds.get(f.parentId)! : null,
      name: f.name,
      siblingOrder: f.siblingOrder,
      createdAt: timeOr(f.createdAt),
      updatedAt: timeOr(f.updatedAt),
      protectedRole: null,
    }));

    // Decoding may still fail here; nothing has been changed yet.
    const newBytes = new Map<Id, Uint8Array>();
    const newAttachments: Attachment[] = checked.attachments.map((a) => {
      const id = attachmentIds.get(a.id)!;
      newBytes.set(id, base64ToBytes(a.dataBase64 ?? ''));
      const row: Attachment = {
        id,
        originalName: a.originalName,
        mediaType: a.mediaType,
        byteLength: a.byteLength ?? 0,
        createdAt: timeOr(a.createdAt),
      };
      if (typeof a.checksum === 'string') row.checksum = a.checksum;
      return row;
    });

    const fallbackFolder: Id | undefined =
      this.inboxFolderId ?? this.folders[0]?.id ?? newFolders[0]?.id;
    const newNotes: Note[] = checked.notes.map((n) => {
      let folderId = folderIds.get(n.folderId);
      if (folderId === undefined) {
        if (fallbackFolder === undefined)
          throw new ValidationError('No target folder for imported note');
        folderId = fallbackFolder;
        warnings.push(
          `Note "${n.title === '' ? n.id : n.title}" referenced a missing folder; moved to Inbox`,
        );
      }
      const content = remapImageIds(copyDocument(n.content), attachmentIds) as EditorDocument;
      return {
        id: noteIds.get(n.id)!,
        folderId,
        title: n.title,
        content,
        contentVersion: CONTENT_VERSION,
        plainText: derivePlainText(content),
        createdAt: timeOr(n.createdAt),
        updatedAt: timeOr(n.updatedAt),
        revision: typeof n.revision === 'number' && n.revision > 0 ? n.revision : 1,
        archivedAt: n.archivedAt ?? null,
        trashedAt: n.trashedAt ?? null,
      };
    });

    const newLinks: NoteAttachmentLink[] = [];
    const seen = new Set<string>();
    for (const l of checked.noteAttachments) {
      const noteId = noteIds.get(l.noteId);
      const attachmentId = attachmentIds.get(l.attachmentId);
      if (noteId === undefined || attachmentId === undefined) continue;
      const key = `${noteId}\u0000${attachmentId}`;
      if (seen.has(key)) continue;
      seen.add(key);
      newLinks.push({ noteId, attachmentId });
    }

    this.folders.push(...newFolders);
    this.attachments.push(...newAttachments);
    for (const [id, b] of newBytes) this.bytes.set(id, b);
    this.notes.push(...newNotes);
    this.links.push(...newLinks);

    const idMap = Object.create(null) as Record<Id, Id>;
    for (const map of [folderIds, noteIds, attachmentIds])
      for (const [from, to] of map) idMap[from] = to;
    return {
      importedFolders: checked.folders.length,
      importedNotes: checked.notes.length,
      importedAttachments: checked.attachments.length,
      warnings,
      idMap,
    };
  }
}
