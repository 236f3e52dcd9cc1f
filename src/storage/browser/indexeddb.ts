import { openDB, type IDBPDatabase } from 'idb';
import type { Clock } from '../../domain/clock';
import { systemClock } from '../../domain/clock';
import { validateDocument } from '../../domain/editorSchema';
import type { IdSource } from '../../domain/ids';
import { uuidIdSource } from '../../domain/ids';
import { buildSeedLibrary, type LibrarySnapshot } from '../../domain/seed';
import { APP_VERSION } from '../../platform/appVersion';
import type {
  Attachment,
  Folder,
  Id,
  Note,
  NoteQuery,
  NoteSummary,
  SaveNoteInput,
  SaveReceipt,
  UiPreferences,
} from '../../domain/types';
import { sha256Hex } from '../../domain/base64';
import { PersistenceError, QuotaError, RepositoryError } from '../../domain/errors';
import { LibraryCore } from '../libraryCore';
import { formatMiB, isSupportedImageType, MAX_ATTACHMENT_BYTES } from '../../domain/limits';
import type {
  AddAttachmentInput,
  CreateFolderInput,
  CreateNoteInput,
  ImportOptions,
  ImportReport,
  LibraryCounts,
  ListedSave,
  NotesRepository,
  PortableLibrary,
} from '../repository';

const DB_VERSION = 1;
const LIBRARY = 'library';
const ATTACHMENTS = 'attachments';
const PREFERENCES = 'preferences';
const BACKUPS = 'corrupt-backups';
const SNAPSHOT_KEY = 'snapshot';
const PREFERENCES_KEY = 'ui';
const RECORD_SCHEMA_VERSION = 1;

/** The library as it is kept under "snapshot"; attachment bytes live apart. */
export interface LibraryRecord extends LibrarySnapshot {
  schemaVersion: number;
}

/** The first reason the stored record cannot be used, or null when it can. */
export function validateLoadedSnapshot(value: unknown): string | null {
  if (value === null || typeof value !== 'object') return 'not an object';
  const record = value as Partial<LibraryRecord>;
  if (record.schemaVersion !== RECORD_SCHEMA_VERSION) return 'unsupported schema version';
  const lists = [record.folders, record.notes, record.attachments, record.noteAttachments];
  if (!lists.every(Array.isArray)) return 'missing folders or notes';
  for (const note of record.notes as unknown[]) {
    const n = (note ?? {}) as Partial<Note>;
    const result = validateDocument(n.content);
    if (!result.ok) return `note ${String(n.id)}: ${result.errors[0]}`;
  }
  return null;
}

function toRecord(snapshot: LibrarySnapshot): LibraryRecord {
  return {
    folders: snapshot.folders,
    notes: snapshot.notes,
    attachments: snapshot.attachments.map(({ ownedRelativePath: _p, ...rest }) => rest),
    noteAttachments: snapshot.noteAttachments,
    schemaVersion: RECORD_SCHEMA_VERSION,
  };
}

function exactBuffer(bytes: Uint8Array): ArrayBuffer {
  const copy = new Uint8Array(bytes.length);
  copy.set(bytes);
  return copy.buffer;
}

async function toBytes(value: unknown): Promise<Uint8Array | null> {
  if (value === undefined || value === null) return null;
  // Stored values may come from another realm, so no instanceof checks.
  const tag = Object.prototype.toString.call(value);
  if (tag === '[object ArrayBuffer]') return new Uint8Array((value as ArrayBuffer).slice(0));
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(
      value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength) as ArrayBuffer,
    );
  }
  if (tag === '[object Blob]' || tag === '[object File]')
    return new Uint8Array(await (value as Blob).arrayBuffer());
  throw new PersistenceError('Stored attachment bytes have an unknown form');
}

function isQuotaFailure(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED';
}

const NOT_INITIALIZED = 'Repository not initialized';

/** The library kept in the browser's IndexedDB; used when no native shell is present. */
export class BrowserRepository implements NotesRepository {
  private db: IDBPDatabase | null = null;
  private core: LibraryCore | null = null;
  private starting: Promise<void> | null = null;

  constructor(
    private readonly ids: IdSource = uuidIdSource,
    private readonly clock: Clock = systemClock,
    private readonly appVersion = APP_VERSION,
    private readonly dbName = 'vexalune',
  ) {}

  /** Opens the database and seeds a new library; concurrent and repeated calls share one start. */
  initialize(): Promise<void> {
    if (this.core) return Promise.resolve();
    this.starting ??= this.start().finally(() => {
      this.starting = null;
    });
    return this.starting;
  }

  private async start(): Promise<void> {
    if (!this.db) {
      try {
        this.db = await openDB(this.dbName, DB_VERSION, {
          upgrade(db) {
            for (const name of [LIBRARY, ATTACHMENTS, PREFERENCES, BACKUPS]) {
              if (!db.objectStoreNames.contains(name)) db.createObjectStore(name);
            }
          },
        });
      } catch (error) {
        throw new PersistenceError('Failed to open the browser database', error);
      }
    }
    const db = this.db;
    const tx = db.transaction([LIBRARY, BACKUPS], 'readwrite');
    tx.done.catch(() => undefined);
    let failure: string | null = null;
    let core: LibraryCore;
    try {
      const stored: unknown = await tx.objectStore(LIBRARY).get(SNAPSHOT_KEY);
      if (stored !== undefined) {
        failure = validateLoadedSnapshot(stored);
        if (failure !== null) {
          const backups = tx.objectStore(BACKUPS);
          // Two starts within one millisecond must still leave two copies.
          const base = `snapshot-${Date.now()}`;
          let key = base;
          for (let n = 1; (await backups.getKey(key)) !== undefined; n++) key = `${base}-${n}`;
          await backups.put(stored, key);
          await tx.done;
          throw new PersistenceError(`The saved library was preserved for recovery: ${failure}`);
        }
        await tx.done;
        core = new LibraryCore(stored as LibraryRecord, this.ids, this.clock);
      } else {
        const seed = buildSeedLibrary(this.ids, this.clock);
        await tx.objectStore(LIBRARY).put(toRecord(seed), SNAPSHOT_KEY);
        await tx.done;
        core = new LibraryCore(seed, this.ids, this.clock);
      }
    } catch (error) {
      if (failure === null) {
        try {
          tx.abort();
        } catch {
          // already finished
        }
      }
      if (error instanceof RepositoryError) throw error;
      throw new PersistenceError('Failed to load the browser library', error);
    }
    this.core = core;
  }

  private requireDb(): IDBPDatabase {
    if (!this.db || !this.core) throw new PersistenceError(NOT_INITIALIZED);
    return this.db;
  }

  private async read<T>(run: (core: LibraryCore) => T): Promise<T> {
    const db = this.requireDb();
    let stored: unknown;
    try {
      stored = await db.get(LIBRARY, SNAPSHOT_KEY);
    } catch (error) {
      throw new PersistenceError('Failed to read library', error);
    }
    const failure = validateLoadedSnapshot(stored);
    if (failure !== null) throw new PersistenceError(`Cannot read library: ${failure}`);
    return run(new LibraryCore(stored as LibraryRecord, this.ids, this.clock));
  }

  /** One read-write transaction: read the record, change a draft, write record and new bytes, commit. */
  private async mutate<T>(change: (draft: LibraryCore) => T): Promise<T> {
    const db = this.requireDb();
    const tx = db.transaction([LIBRARY, ATTACHMENTS], 'readwrite');
    tx.done.catch(() => undefined);
    try {
      const stored: unknown = await tx.objectStore(LIBRARY).get(SNAPSHOT_KEY);
      const failure = validateLoadedSnapshot(stored);
      if (failure !== null) throw new PersistenceError(`Cannot update library: ${failure}`);
      const draft = new LibraryCore(stored as LibraryRecord, this.ids, this.clock, new Map());
      const result = change(draft);
      const attachments = tx.objectStore(ATTACHMENTS);
      const writes: Promise<unknown>[] = [];
      // Every request is marked handled at once: after an abort they all reject.
      const track = (request: Promise<unknown>) => {
        request.catch(() => undefined);
        writes.push(request);
      };
      for (const [id, bytes] of draft.allAttachmentBytes)
        track(attachments.put(exactBuffer(bytes), id));
      track(tx.objectStore(LIBRARY).put(toRecord(draft.snapshot()), SNAPSHOT_KEY));
      await Promise.all(writes);
      await tx.done;
      draft.allAttachmentBytes.clear();
      this.core = draft;
      return result;
    } catch (error) {
      try {
        tx.abort();
      } catch {
        // already finished
      }
      if (error instanceof RepositoryError) throw error;
      if (isQuotaFailure(error)) throw new QuotaError('Storage quota exceeded', error);
      throw new PersistenceError('Failed to save library', error);
    }
  }

  listFolders(): Promise<Folder[]> {
    return this.read((core) => core.listFolders());
  }

  createFolder(input: CreateFolderInput): Promise<Folder> {
    return this.mutate((core) => core.createFolder(input));
  }

  renameFolder(id: Id, name: string): Promise<Folder> {
    return this.mutate((core) => core.renameFolder(id, name));
  }

  moveFolder(folderId: Id, parentId: Id | null, index: number): Promise<void> {
    return this.mutate((core) => core.moveFolder(folderId, parentId, index));
  }

  reorderFolder(folderId: Id, index: number): Promise<void> {
    return this.mutate((core) => core.reorderFolder(folderId, index));
  }

  deleteFolder(id: Id): Promise<void> {
    return this.mutate((core) => core.deleteFolder(id));
  }

  listNotes(query: NoteQuery): Promise<NoteSummary[]> {
    return this.read((core) => core.listNotes(query));
  }

  getNote(id: Id): Promise<Note | null> {
    return this.read((core) => core.getNote(id));
  }

  createNote(input: CreateNoteInput): Promise<Note> {
    return this.mutate((core) => core.createNote(input));
  }

  saveNote(input: SaveNoteInput): Promise<SaveReceipt> {
    return this.mutate((core) => core.saveNote(input));
  }

  saveNoteListed(input: SaveNoteInput, queries: readonly NoteQuery[]): Promise<ListedSave> {
    return this.mutate((core) => {
      const receipt = core.saveNote(input);
      const listed = core.listedNote(input.noteId, queries);
      // No count here: every tab writes the same database.
      return {
        receipt,
        countBefore: null,
        countAfter: null,
        summary: listed?.summary ?? null,
        listedIn: listed?.listedIn ?? null,
      };
    });
  }

  duplicateNote(id: Id): Promise<Note> {
    return this.mutate((core) => core.duplicateNote(id));
  }

  moveNote(noteId: Id, folderId: Id): Promise<void> {
    return this.mutate((core) => core.moveNote(noteId, folderId));
  }

  setArchived(noteId: Id, archived: boolean): Promise<void> {
    return this.mutate((core) => core.setArchived(noteId, archived));
  }

  setTrashed(noteId: Id, trashed: boolean): Promise<void> {
    return this.mutate((core) => core.setTrashed(noteId, trashed));
  }

  counts(): Promise<LibraryCounts> {
    return this.read((core) => core.counts());
  }

  async addAttachment(input: AddAttachmentInput): Promise<Attachment> {
    this.requireDb();
    if (input.bytes.length > MAX_ATTACHMENT_BYTES) {
      throw new PersistenceError(
        `Attachment "${input.originalName}" is larger than the ${formatMiB(MAX_ATTACHMENT_BYTES)} MiB limit`,
      );
    }
    if (!isSupportedImageType(input.mediaType)) {
      throw new PersistenceError(`Unsupported attachment type: ${input.mediaType}`);
    }
    // The digest is awaited before the transaction opens, which must not wait on anything.
    const checksum = await sha256Hex(input.bytes);
    return this.mutate((core) => core.addAttachment(input, checksum));
  }

  async getAttachmentBytes(id: Id): Promise<Uint8Array | null> {
    if (!this.db) throw new PersistenceError(NOT_INITIALIZED);
    let stored: unknown;
    try {
      stored = await this.db.get(ATTACHMENTS, id);
    } catch (error) {
      throw new PersistenceError('Failed to read attachment', error);
    }
    return toBytes(stored);
  }

  linkAttachment(noteId: Id, attachmentId: Id): Promise<void> {
    return this.mutate((core) => core.linkAttachment(noteId, attachmentId));
  }

  async getPreferences(): Promise<UiPreferences | null> {
    if (!this.db) return null;
    try {
      const stored: unknown = await this.db.get(PREFERENCES, PREFERENCES_KEY);
      return stored === undefined ? null : (stored as UiPreferences);
    } catch (error) {
      throw new PersistenceError('Failed to read preferences', error);
    }
  }

  /** A failed save is ignored: it must never interrupt editing. */
  async savePreferences(prefs: UiPreferences): Promise<void> {
    if (!this.db) return;
    try {
      await this.db.put(PREFERENCES, prefs, PREFERENCES_KEY);
    } catch {
      // the previous preferences stay
    }
  }

  async exportLibrary(): Promise<PortableLibrary> {
    const db = this.requireDb();
    const tx = db.transaction([LIBRARY, ATTACHMENTS], 'readonly');
    tx.done.catch(() => undefined);
    let stored: unknown;
    const bytes = new Map<Id, Uint8Array>();
    try {
      stored = await tx.objectStore(LIBRARY).get(SNAPSHOT_KEY);
      const failure = validateLoadedSnapshot(stored);
      if (failure !== null) throw new PersistenceError(`Cannot read library: ${failure}`);
      const store = tx.objectStore(ATTACHMENTS);
      const record = stored as LibraryRecord;
      const values = await Promise.all(record.attachments.map((a) => store.get(a.id)));
      for (const [i, a] of record.attachments.entries()) {
        const value = await toBytes(values[i]);
        if (value === null)
          throw new PersistenceError(`Missing bytes for attachment ${a.id}; export cancelled`);
        bytes.set(a.id, value);
      }
    } catch (error) {
      if (error instanceof RepositoryError) throw error;
      throw new PersistenceError('Failed to read library', error);
    }
    return new LibraryCore(stored as LibraryRecord, this.ids, this.clock, bytes).exportLibrary(
      this.appVersion,
    );
  }

  importLibrary(input: PortableLibrary, options?: ImportOptions): Promise<ImportReport> {
    return this.mutate((core) => core.importLibrary(input, options));
  }

  snapshot(): Promise<LibrarySnapshot> {
    return this.read((core) => core.snapshot());
  }

  async describeLocation(): Promise<string> {
    return `Browser IndexedDB database "${this.dbName}" (origin-scoped). Use export before clearing site data.`;
  }
}
