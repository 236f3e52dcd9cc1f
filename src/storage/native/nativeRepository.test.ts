import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  NotFoundError,
  PersistenceError,
  RevisionConflictError,
  ValidationError,
} from '../errors';
import { NativeRepository, mapError, syncAfter } from './nativeRepository';

type Call = { command: string; args: Record<string, unknown> | undefined };

let calls: Call[];
let replies: Map<string, () => Promise<unknown>>;

function installShell(): void {
  calls = [];
  replies = new Map();
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke(command: string, args?: Record<string, unknown>) {
      calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const reply = replies.get(command);
      return reply ? reply() : Promise.resolve(null);
    },
  };
}

beforeEach(installShell);
afterEach(() => {
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('mapError', () => {
  const cases: Array<[string, unknown, (e: unknown) => void]> = [
    [
      'conflict with details',
      { code: 'revision-conflict', message: 'ignored', noteId: 'n1', expectedRevision: 3, actualRevision: 5 },
      (e) => {
        expect(e).toBeInstanceOf(RevisionConflictError);
        const c = e as RevisionConflictError;
        expect([c.noteId, c.expectedRevision, c.actualRevision]).toEqual(['n1', 3, 5]);
        expect(c.message).toBe('Revision conflict for note n1: expected 3, found 5');
      },
    ],
    [
      'conflict without details',
      { code: 'revision-conflict', message: 'x' },
      (e) => {
        const c = e as RevisionConflictError;
        expect([c.noteId, c.expectedRevision, c.actualRevision]).toEqual(['', -1, -1]);
      },
    ],
    [
      'not-found keeps the native message exactly',
      { code: 'not-found', message: 'Note abc not found' },
      (e) => {
        expect(e).toBeInstanceOf(NotFoundError);
        expect((e as NotFoundError).message).toBe('Note abc not found');
        expect((e as NotFoundError).code).toBe('not-found');
      },
    ],
    [
      'validation',
      { code: 'validation', message: 'Folder name cannot be empty' },
      (e) => {
        expect(e).toBeInstanceOf(ValidationError);
        expect((e as ValidationError).message).toBe('Folder name cannot be empty');
      },
    ],
    [
      'persistence keeps the object as cause',
      { code: 'persistence', message: 'Database not initialized' },
      (e) => {
        expect(e).toBeInstanceOf(PersistenceError);
        expect((e as PersistenceError).message).toBe('Database not initialized');
        expect((e as PersistenceError).cause).toEqual({ code: 'persistence', message: 'Database not initialized' });
      },
    ],
    [
      'plain text from the shell',
      'Command vx_nope not found',
      (e) => {
        expect(e).toBeInstanceOf(PersistenceError);
        expect((e as PersistenceError).message).toBe('Command vx_nope not found');
      },
    ],
    ['a number', 42, (e) => expect((e as PersistenceError).message).toBe('Native command failed')],
    [
      'an object without a text code',
      { code: 7, message: 'm' },
      (e) => expect((e as PersistenceError).message).toBe('Native command failed'),
    ],
  ];
  it.each(cases)('%s', (_name, input, check) => check(mapError(input)));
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
    await repo.createNote({ folderId: 'inbox' });
    await repo.listNotes({ scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } });
    await repo.counts();
    await repo.importLibrary({} as never);
    await repo.addAttachment({ originalName: 'a.png', mediaType: 'image/png', bytes: new Uint8Array([1, 2, 3]) });
    expect(calls).toEqual([
      { command: 'vx_create_note', args: { payload: { folderId: 'inbox' } } },
      { command: 'vx_sync_now', args: undefined },
      {
        command: 'vx_list_notes',
        args: { payload: { query: { scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } } } },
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
      Promise.reject({ code: 'revision-conflict', message: 'm', noteId: 'n', expectedRevision: 1, actualRevision: 2 }),
    );
    await expect(
      repo.saveNote({ noteId: 'n', expectedRevision: 1, title: 't', content: { type: 'doc' } }),
    ).rejects.toBeInstanceOf(RevisionConflictError);
    expect(calls.map((c) => c.command)).toEqual(['vx_save_note']);
  });

  it.each([
    ['null', null, null],
    ['the empty text', '', null],
    ['base64', 'AQID', new Uint8Array([1, 2, 3])],
  ])('attachment bytes from %s', async (_name, reply, expected) => {
    replies.set('vx_get_attachment_bytes', () => Promise.resolve(reply));
    expect(await repo.getAttachmentBytes('a')).toEqual(expected);
  });

  it('initialize drops the location text', async () => {
    replies.set('vx_initialize', () => Promise.resolve('Database: /x'));
    await expect(repo.initialize()).resolves.toBeUndefined();
  });
});
