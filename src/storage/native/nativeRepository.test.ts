import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { PersistenceError, RevisionConflictError } from '../../domain/errors';
import { summaryColumnsBytes } from '../../../test/summaryColumnsBytes';
import { NativeRepository, syncAfter } from './nativeRepository';

type Call = { command: string; args: Record<string, unknown> | undefined };

let calls: Call[];
let replies: Map<string, () => Promise<unknown>>;

function installShell(): void {
  calls = [];
  replies = new Map();
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke(command: string, args?: Record<string, unknown>) {
      calls.push({
        command,
        args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)),
      });
      const reply = replies.get(command);
      return reply ? reply() : Promise.resolve(null);
    },
  };
}

beforeEach(installShell);
afterEach(() => {
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('syncAfter', () => {
  it('nudges after a successful write, before the caller continues', async () => {
    const order: string[] = [];
    const result = await syncAfter(Promise.resolve('value')).then((v) => {
      order.push(`caller:${calls.map((c) => c.command).join(',')}`);
      return v;
    });
    expect(result).toBe('value');
    expect(order).toEqual(['caller:vx_sync_now']);
  });

  it('passes a failure on and sends nothing', async () => {
    const failure = new Error('boom');
    await expect(syncAfter(Promise.reject(failure))).rejects.toBe(failure);
    expect(calls).toEqual([]);
  });

  it('a rejected nudge fails nothing', async () => {
    replies.set('vx_sync_now', () => Promise.reject('nope'));
    await expect(syncAfter(Promise.resolve(1))).resolves.toBe(1);
  });
});

describe('NativeRepository', () => {
  const repo = new NativeRepository();

  it('sends each operation as one command with its payload', async () => {
    replies.set('vx_list_notes', () => Promise.resolve([]));
    await repo.createNote({ folderId: 'inbox' });
    await repo.listNotes({ scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } });
    await repo.counts();
    await repo.importLibrary({} as never);
    await repo.addAttachment({
      originalName: 'a.png',
      mediaType: 'image/png',
      bytes: new Uint8Array([1, 2, 3]),
    });
    expect(calls).toEqual([
      { command: 'vx_create_note', args: { payload: { folderId: 'inbox' } } },
      { command: 'vx_sync_now', args: undefined },
      {
        command: 'vx_list_notes',
        args: {
          payload: {
            query: { scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } },
          },
          reply: 'summary-columns',
        },
      },
      { command: 'vx_counts', args: undefined },
      { command: 'vx_import_library', args: { payload: { library: {} } } },
      { command: 'vx_sync_now', args: undefined },
      {
        command: 'vx_add_attachment',
        args: { payload: { originalName: 'a.png', mediaType: 'image/png', bytesBase64: 'AQID' } },
      },
      { command: 'vx_sync_now', args: undefined },
    ]);
  });

  const doc = { type: 'doc', content: [] };
  const query = { scope: { kind: 'inbox' }, sort: { key: 'title', direction: 'asc' } } as const;
  const library = { schemaVersion: 1 } as never;
  // operation, command, payload sent (undefined: no argument object), nudge.
  const table: Array<
    [string, (r: NativeRepository) => Promise<unknown>, string, unknown, boolean]
  > = [
    ['initialize', (r) => r.initialize(), 'vx_initialize', undefined, false],
    ['listFolders', (r) => r.listFolders(), 'vx_list_folders', undefined, false],
    [
      'createFolder',
      (r) => r.createFolder({ name: 'A', parentId: null }),
      'vx_create_folder',
      { name: 'A', parentId: null },
      true,
    ],
    [
      'renameFolder',
      (r) => r.renameFolder('f', 'B'),
      'vx_rename_folder',
      { id: 'f', name: 'B' },
      true,
    ],
    [
      'moveFolder',
      (r) => r.moveFolder('f', 'p', 2),
      'vx_move_folder',
      { folderId: 'f', parentId: 'p', index: 2 },
      true,
    ],
    [
      'moveFolder to the top',
      (r) => r.moveFolder('f', null, 0),
      'vx_move_folder',
      { folderId: 'f', parentId: null, index: 0 },
      true,
    ],
    [
      'reorderFolder',
      (r) => r.reorderFolder('f', -3),
      'vx_reorder_folder',
      { folderId: 'f', index: -3 },
      true,
    ],
    ['deleteFolder', (r) => r.deleteFolder('f'), 'vx_delete_folder', { id: 'f' }, true],
    ['getNote', (r) => r.getNote('n'), 'vx_get_note', { id: 'n' }, false],
    [
      'createNote',
      (r) => r.createNote({ folderId: 'f', title: 'T', content: doc as never }),
      'vx_create_note',
      { folderId: 'f', title: 'T', content: doc },
      true,
    ],
    [
      'saveNote',
      (r) => r.saveNote({ noteId: 'n', expectedRevision: 4, title: 'T', content: doc as never }),
      'vx_save_note',
      { noteId: 'n', expectedRevision: 4, title: 'T', content: doc },
      true,
    ],
    [
      'saveNoteListed',
      (r) =>
        r.saveNoteListed({ noteId: 'n', expectedRevision: 4, title: 'T', content: doc as never }, [
          { scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } },
        ]),
      'vx_save_note_listed',
      {
        input: { noteId: 'n', expectedRevision: 4, title: 'T', content: doc },
        queries: [{ scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } }],
      },
      true,
    ],
    ['duplicateNote', (r) => r.duplicateNote('n'), 'vx_duplicate_note', { id: 'n' }, true],
    ['moveNote', (r) => r.moveNote('n', 'f'), 'vx_move_note', { noteId: 'n', folderId: 'f' }, true],
    [
      'setArchived',
      (r) => r.setArchived('n', true),
      'vx_set_archived',
      { noteId: 'n', archived: true },
      true,
    ],
    [
      'setTrashed',
      (r) => r.setTrashed('n', false),
      'vx_set_trashed',
      { noteId: 'n', trashed: false },
      true,
    ],
    ['counts', (r) => r.counts(), 'vx_counts', undefined, false],
    ['changeCount', (r) => r.changeCount(), 'vx_change_count', undefined, false],
    ['notesSince', (r) => r.notesSince(41), 'vx_notes_since', { count: 41 }, false],
    [
      'addAttachment with an id',
      (r) =>
        r.addAttachment({
          originalName: 'a.gif',
          mediaType: 'image/gif',
          bytes: new Uint8Array([255]),
          id: 'att-1',
        }),
      'vx_add_attachment',
      { originalName: 'a.gif', mediaType: 'image/gif', bytesBase64: '/w==', id: 'att-1' },
      true,
    ],
    [
      'linkAttachment',
      (r) => r.linkAttachment('n', 'a'),
      'vx_link_attachment',
      { noteId: 'n', attachmentId: 'a' },
      true,
    ],
    ['getPreferences', (r) => r.getPreferences(), 'vx_get_preferences', undefined, false],
    [
      'savePreferences',
      (r) => r.savePreferences({ theme: 'dark' } as never),
      'vx_save_preferences',
      { prefs: { theme: 'dark' } },
      false,
    ],
    ['exportLibrary', (r) => r.exportLibrary(), 'vx_export_library', undefined, false],
    [
      'importLibrary with options',
      (r) => r.importLibrary(library, { idPolicy: 'remap' }),
      'vx_import_library',
      { library, options: { idPolicy: 'remap' } },
      true,
    ],
    ['snapshot', (r) => r.snapshot(), 'vx_snapshot', undefined, false],
    ['describeLocation', (r) => r.describeLocation(), 'vx_describe_location', undefined, false],
  ];
  it.each(table)('%s', async (_name, run, command, payload, nudge) => {
    await run(repo);
    const expected: Call[] = [{ command, args: payload === undefined ? undefined : { payload } }];
    if (nudge) expected.push({ command: 'vx_sync_now', args: undefined });
    expect(calls).toEqual(expected);
  });

  it('lists in the summary columns and gives back the rows', async () => {
    const listed = [
      {
        id: 'a',
        folderId: 'inbox',
        title: 'A😀',
        preview: '',
        updatedAt: 1700000000001,
        createdAt: 1600000000002,
        revision: 3,
        archivedAt: null,
        trashedAt: null,
      },
      {
        id: 'b',
        folderId: 'inbox',
        title: '',
        preview: 'pre',
        updatedAt: 1700000000003,
        createdAt: 1600000000004,
        revision: 4,
        archivedAt: null,
        trashedAt: 1700000000009,
      },
    ];
    replies.set('vx_list_notes', () => Promise.resolve(summaryColumnsBytes(listed)));
    const rows = await repo.listNotes(query);
    expect(calls).toEqual([
      { command: 'vx_list_notes', args: { payload: { query }, reply: 'summary-columns' } },
    ]);
    expect(rows).toEqual(listed);
    calls.length = 0;
    await repo.listNotes(query, 'note-list');
    replies.set('vx_cancel_listings', () => Promise.resolve(null));
    await repo.cancelListings('note-list');
    expect(calls).toEqual([
      {
        command: 'vx_list_notes',
        args: { payload: { query }, reply: 'summary-columns', lane: 'note-list' },
      },
      { command: 'vx_cancel_listings', args: { payload: { lane: 'note-list' } } },
    ]);
  });

  it('reads, preference saves and exports send no nudge', async () => {
    await repo.initialize();
    await repo.savePreferences({} as never);
    await repo.exportLibrary();
    await repo.getNote('x');
    expect(calls.map((c) => c.command)).toEqual([
      'vx_initialize',
      'vx_save_preferences',
      'vx_export_library',
      'vx_get_note',
    ]);
  });

  it('a save that conflicts rejects with the typed error and sends no nudge', async () => {
    replies.set('vx_save_note', () =>
      Promise.reject({
        code: 'revision-conflict',
        message: 'm',
        noteId: 'n',
        expectedRevision: 1,
        actualRevision: 2,
      }),
    );
    await expect(
      repo.saveNote({ noteId: 'n', expectedRevision: 1, title: 't', content: { type: 'doc' } }),
    ).rejects.toBeInstanceOf(RevisionConflictError);
    expect(calls.map((c) => c.command)).toEqual(['vx_save_note']);
  });

  it.each([
    ['null', null, null],
    ['a zero byte alone', new Uint8Array([0]).buffer, null],
    ['a zero byte and the bytes', new Uint8Array([0, 1, 0, 3]).buffer, new Uint8Array([1, 0, 3])],
  ])('attachment bytes asked as bytes, from %s', async (_name, reply, expected) => {
    replies.set('vx_get_attachment_bytes', () => Promise.resolve(reply));
    expect(await repo.getAttachmentBytes('a')).toEqual(expected);
    expect(calls).toEqual([
      { command: 'vx_get_attachment_bytes', args: { payload: { id: 'a' }, reply: 'bytes' } },
    ]);
  });

  it('refuses attachment bytes in an unknown form', async () => {
    replies.set('vx_get_attachment_bytes', () => Promise.resolve(new Uint8Array([1, 2]).buffer));
    await expect(repo.getAttachmentBytes('a')).rejects.toBeInstanceOf(PersistenceError);
  });

  it('initialize drops the location text', async () => {
    replies.set('vx_initialize', () => Promise.resolve('Database: /x'));
    await expect(repo.initialize()).resolves.toBeUndefined();
  });
});
