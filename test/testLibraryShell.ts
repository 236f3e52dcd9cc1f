import { vi } from 'vitest';
import type { ShellEvent } from '../src/platform/nativeShell';
import type { Folder, Note, NoteSummary } from '../src/storage';
import { testNote, textDoc } from './testRecords';

type Handler = (event: ShellEvent) => void;
type Payload = Record<string, unknown>;

function summary(n: Note): NoteSummary {
  const { id, folderId, title, updatedAt, createdAt, revision, archivedAt, trashedAt } = n;
  return {
    id,
    folderId,
    title,
    preview: n.plainText,
    updatedAt,
    createdAt,
    revision,
    archivedAt,
    trashedAt,
  };
}

/**
 * A shell whose commands answer from an in-memory library the way the native
 * store does (revision-checked saves, null for a missing note), with the
 * event interface of one window.
 */
export function installLibraryShell(
  notes: Note[],
  folders: Folder[] = [],
  {
    label = 'note-n1',
    prefs = { theme: 'dark', textSize: 'large' } as Payload | null,
    access = { readOnly: false } as Payload,
  } = {},
) {
  const stored = new Map(notes.map((n) => [n.id, structuredClone(n)]));
  const handlers = new Map<string, Set<Handler>>();
  let failSaves: unknown = null;
  const note = (id: unknown) => {
    const n = stored.get(id as string);
    if (!n) throw { code: 'not-found', message: `Note not found: ${String(id)}` };
    return n;
  };
  const save = (p: Payload) => {
    if (failSaves) throw failSaves;
    const n = note(p.noteId);
    if (n.revision !== p.expectedRevision) {
      throw {
        code: 'revision-conflict',
        message: 'conflict',
        noteId: n.id,
        expectedRevision: p.expectedRevision,
        actualRevision: n.revision,
      };
    }
    Object.assign(n, { title: p.title, content: p.content, revision: n.revision + 1 });
    return { noteId: n.id, revision: n.revision, updatedAt: 2 };
  };
  const invoke = vi.fn(async (command: string, args?: { payload?: Payload }) => {
    const p = args?.payload ?? {};
    switch (command) {
      case 'vx_initialize':
        return '/data';
      case 'vx_library_access':
        return access;
      case 'vx_get_preferences':
        return prefs;
      case 'vx_list_folders':
        return folders;
      case 'vx_counts':
        return { all: stored.size, inbox: 0, archive: 0, trash: 0, byFolder: {} };
      case 'vx_list_notes':
        return [...stored.values()]
          .filter((n) => n.archivedAt === null && n.trashedAt === null)
          .sort((a, b) => b.updatedAt - a.updatedAt)
          .map(summary);
      case 'vx_get_note':
        return structuredClone(stored.get(p.id as string) ?? null);
      case 'vx_save_note':
        return save(p);
      case 'vx_save_note_listed': {
        const receipt = save(p.input as Payload);
        const n = note(receipt.noteId);
        // Every query lists the active notes, as vx_list_notes answers here.
        const listed = n.archivedAt === null && n.trashedAt === null;
        return {
          receipt,
          countBefore: null,
          countAfter: null,
          summary: summary(n),
          listedIn: (p.queries as unknown[]).map(() => listed),
        };
      }
      case 'vx_move_note':
        note(p.noteId).folderId = p.folderId as string;
        return null;
      case 'vx_set_archived':
        note(p.noteId).archivedAt = p.archived ? 5 : null;
        return null;
      case 'vx_set_trashed':
        note(p.noteId).trashedAt = p.trashed ? 5 : null;
        return null;
      case 'vx_duplicate_note': {
        const copy = { ...structuredClone(note(p.id)), id: `${String(p.id)}-copy`, updatedAt: 9 };
        stored.set(copy.id, copy);
        return copy;
      }
      case 'vx_create_note': {
        const created = { ...testNote('created', '', p.folderId as string, 10) };
        stored.set(created.id, created);
        return created;
      }
      case 'vx_export_library':
        return {
          schemaVersion: 1,
          contentVersion: 1,
          exportedAt: 1,
          app: { name: 'Vexalune', version: '0.1.0' },
          folders,
          notes: [...stored.values()],
          attachments: [],
          noteAttachments: [],
        };
      case 'vx_sync_status':
        return { state: 'off' };
      case 'vx_pick_text_file':
        return null;
      case 'vx_save_preferences':
      case 'vx_save_text_file':
      case 'vx_open_note_window':
      case 'vx_sync_now':
      case 'vx_frontend_ready':
      case 'vx_finish_close':
        return null;
      default:
        throw `unexpected command ${command}`;
    }
  });
  const setTitle = vi.fn(async (_title: string) => undefined);
  const deliver = (event: string, payload: unknown, windowLabel = label) => {
    for (const h of [...(handlers.get(event) ?? [])]) h({ event, windowLabel, payload });
  };
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke,
    emit: vi.fn(async () => undefined),
    listen: (event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set<Handler>();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
    window: {
      label,
      setTitle,
      scaleFactor: async () => 1,
      onFileDrop: () => () => undefined,
    },
  };
  return {
    invoke,
    setTitle,
    titles: () => setTitle.mock.calls.map(([t]) => t),
    calls: (command: string) =>
      invoke.mock.calls.filter(([c]) => c === command).map(([, a]) => a?.payload),
    /** What each save sent, whichever of the two save commands carried it. */
    savedInputs: () =>
      invoke.mock.calls.flatMap(([c, a]) =>
        c === 'vx_save_note'
          ? [a?.payload]
          : c === 'vx_save_note_listed'
            ? [a?.payload?.input]
            : [],
      ),
    saves: () =>
      invoke.mock.calls.filter(([c]) => c === 'vx_save_note' || c === 'vx_save_note_listed').length,
    /** Another window saves the note. */
    saveElsewhere(id: string, title: string, content = textDoc(title)) {
      const n = stored.get(id)!;
      Object.assign(n, { title, content, revision: n.revision + 1 });
    },
    remove: (id: string) => stored.delete(id),
    failSaves(error: unknown) {
      failSaves = error;
    },
    deliver,
    requestClose() {
      deliver('vexalune:request-close', null);
    },
  };
}
