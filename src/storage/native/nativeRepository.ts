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
import { requestSyncNow } from '../../platform/requestSyncNow';
import { call } from '../../platform/shellCall';
import { bytesToBase64 } from '../../domain/base64';
import { PersistenceError } from '../../domain/errors';
import { decodeSummaries, SUMMARY_COLUMNS_REPLY } from './summaryColumns';

const ATTACHMENT_BYTES_REPLY = 'bytes';
const SPLIT_SEND_BYTES = 1024 * 1024;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
import type {
  AddAttachmentInput,
  CreateFolderInput,
  CreateNoteInput,
  ImportOptions,
  ImportReport,
  LibraryAccess,
  LibraryCounts,
  LibraryExport,
  LibrarySnapshot,
  ListedSave,
  NotesRepository,
  NotesSince,
  PortableLibrary,
} from '../repository';

/** Resolves with the write's value after sending the sync nudge; a failed write sends none. */
export function syncAfter<T>(pending: Promise<T>): Promise<T> {
  return pending.then((value) => {
    requestSyncNow();
    return value;
  });
}

/** The library served by the native store through the shell's commands. */
export class NativeRepository implements NotesRepository {
  async initialize(): Promise<void> {
    await call<string>('vx_initialize');
  }

  listFolders(): Promise<Folder[]> {
    return call('vx_list_folders');
  }

  createFolder(input: CreateFolderInput): Promise<Folder> {
    return syncAfter(call('vx_create_folder', input));
  }

  renameFolder(id: Id, name: string): Promise<Folder> {
    return syncAfter(call('vx_rename_folder', { id, name }));
  }

  async moveFolder(folderId: Id, parentId: Id | null, index: number): Promise<void> {
    await syncAfter(call('vx_move_folder', { folderId, parentId, index }));
  }

  async reorderFolder(folderId: Id, index: number): Promise<void> {
    await syncAfter(call('vx_reorder_folder', { folderId, index }));
  }

  async deleteFolder(id: Id): Promise<void> {
    await syncAfter(call('vx_delete_folder', { id }));
  }

  async listNotes(query: NoteQuery, lane?: string): Promise<NoteSummary[]> {
    return decodeSummaries(await call('vx_list_notes', { query }, SUMMARY_COLUMNS_REPLY, lane));
  }

  async cancelListings(lane: string): Promise<void> {
    await call('vx_cancel_listings', { lane });
  }

  changeCount(): Promise<number> {
    return call('vx_change_count');
  }

  notesSince(count: number): Promise<NotesSince> {
    return call('vx_notes_since', { count });
  }

  getNote(id: Id): Promise<Note | null> {
    return call('vx_get_note', { id });
  }

  createNote(input: CreateNoteInput): Promise<Note> {
    return syncAfter(call('vx_create_note', input));
  }

  saveNote(input: SaveNoteInput): Promise<SaveReceipt> {
    return syncAfter(call('vx_save_note', input));
  }

  saveNoteListed(input: SaveNoteInput, queries: readonly NoteQuery[]): Promise<ListedSave> {
    return syncAfter(call('vx_save_note_listed', { input, queries }));
  }

  duplicateNote(id: Id): Promise<Note> {
    return syncAfter(call('vx_duplicate_note', { id }));
  }

  async moveNote(noteId: Id, folderId: Id): Promise<void> {
    await syncAfter(call('vx_move_note', { noteId, folderId }));
  }

  async setArchived(noteId: Id, archived: boolean): Promise<void> {
    await syncAfter(call('vx_set_archived', { noteId, archived }));
  }

  async setTrashed(noteId: Id, trashed: boolean): Promise<void> {
    await syncAfter(call('vx_set_trashed', { noteId, trashed }));
  }

  counts(): Promise<LibraryCounts> {
    return call('vx_counts');
  }

  async addAttachment(input: AddAttachmentInput): Promise<Attachment> {
    const payload: Record<string, unknown> = {
      originalName: input.originalName,
      mediaType: input.mediaType,
      bytesBase64: bytesToBase64(input.bytes),
    };
    if (input.id !== undefined) payload.id = input.id;
    // Sending megabytes of text is work of its own: the window answers
    // between the encoding and the send.
    if (input.bytes.byteLength >= SPLIT_SEND_BYTES) await nextTask();
    return syncAfter(call('vx_add_attachment', payload));
  }

  /** As bytes, after a zero byte: a picture of megabytes never becomes text on its way. */
  async getAttachmentBytes(id: Id): Promise<Uint8Array | null> {
    const reply = await call<ArrayBuffer | null>(
      'vx_get_attachment_bytes',
      { id },
      ATTACHMENT_BYTES_REPLY,
    );
    if (reply === null) return null;
    const all = new Uint8Array(reply);
    if (all[0] !== 0) throw new PersistenceError('The attachment came in an unknown form');
    return all.length === 1 ? null : all.subarray(1);
  }

  async linkAttachment(noteId: Id, attachmentId: Id): Promise<void> {
    await syncAfter(call('vx_link_attachment', { noteId, attachmentId }));
  }

  getPreferences(): Promise<UiPreferences | null> {
    return call('vx_get_preferences');
  }

  async savePreferences(prefs: UiPreferences): Promise<void> {
    await call('vx_save_preferences', { prefs });
  }

  exportLibrary(): Promise<LibraryExport> {
    return call('vx_export_library');
  }

  importLibrary(input: PortableLibrary, options?: ImportOptions): Promise<ImportReport> {
    const payload: Record<string, unknown> = { library: input };
    if (options !== undefined) payload.options = options;
    return syncAfter(call('vx_import_library', payload));
  }

  async importLibraryFile(): Promise<ImportReport | null> {
    const report = await call<ImportReport | null>('vx_import_library_file');
    if (report !== null) requestSyncNow();
    return report;
  }

  snapshot(): Promise<LibrarySnapshot> {
    return call('vx_snapshot');
  }

  libraryAccess(): Promise<LibraryAccess> {
    return call('vx_library_access');
  }

  describeLocation(): Promise<string> {
    return call('vx_describe_location');
  }
}
