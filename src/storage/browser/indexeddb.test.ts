import { Blob as NodeBlob } from 'node:buffer';
import { openDB } from 'idb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fixedClock } from '../../domain/clock';
import { sequentialIdSource } from '../../domain/ids';
import type { EditorDocument } from '../../domain/types';
import {
  PersistenceError,
  QuotaError,
  RevisionConflictError,
  ValidationError,
} from '../../domain/errors';
import { BrowserRepository, validateLoadedSnapshot } from './indexeddb';

let counter = 0;
const freshName = () => `browser-store-${++counter}`;
const clock = () => fixedClock(1_700_000_000_000);

async function started(name = freshName()) {
  const repo = new BrowserRepository(sequentialIdSource(name), clock(), '9.9.9', name);
  await repo.initialize();
  return { repo, name };
}

async function raw(name: string) {
  const db = await openDB(name, 1);
  try {
    return {
      record: await db.get('library', 'snapshot'),
      attachmentKeys: await db.getAllKeys('attachments'),
      backupKeys: (await db.getAllKeys('corrupt-backups')).map(String),
    };
  } finally {
    db.close();
  }
}

async function putRaw(name: string, store: string, value: unknown, key: string) {
  const db = await openDB(name, 1, {
    upgrade(d) {
      for (const s of ['library', 'attachments', 'preferences', 'corrupt-backups'])
        if (!d.objectStoreNames.contains(s)) d.createObjectStore(s);
    },
  });
  await db.put(store, value, key);
  db.close();
}

const docOf = (text: string): EditorDocument => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
});

afterEach(() => vi.restoreAllMocks());

describe('BrowserRepository start-up', () => {
  it('seeds a new database once', async () => {
    const { repo, name } = await started();
    const first = await repo.listFolders();
    expect(first).toHaveLength(10);
    await repo.initialize();
    const again = new BrowserRepository(sequentialIdSource('other'), clock(), '0.1.0', name);
    await again.initialize();
    expect(await again.listFolders()).toEqual(first);
    expect((await raw(name)).record.schemaVersion).toBe(1);
  });

  it('shares one start between concurrent initialize calls', async () => {
    const name = freshName();
    const repo = new BrowserRepository(sequentialIdSource(name), clock(), '0.1.0', name);
    const opens = vi.spyOn(indexedDB, 'open');
    await Promise.all([repo.initialize(), repo.initialize(), repo.initialize()]);
    expect(opens).toHaveBeenCalledTimes(1);
    expect(await repo.listFolders()).toHaveLength(10);
  });

  it('refuses every library operation before initialize', async () => {
    const repo = new BrowserRepository(sequentialIdSource(), clock(), '0.1.0', freshName());
    const ops: Array<() => Promise<unknown>> = [
      () => repo.listFolders(),
      () => repo.createFolder({ name: 'x', parentId: null }),
      () => repo.listNotes({ scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } }),
      () => repo.exportLibrary(),
      () => repo.getAttachmentBytes('x'),
      () =>
        repo.addAttachment({ originalName: 'a', mediaType: 'image/png', bytes: new Uint8Array(1) }),
    ];
    for (const op of ops)
      await expect(op()).rejects.toThrow(new PersistenceError('Repository not initialized'));
    expect(await repo.getPreferences()).toBeNull();
    await expect(repo.savePreferences({ theme: 'dark' })).resolves.toBeUndefined();
    expect(await repo.describeLocation()).toBe(
      `Browser IndexedDB database "${'browser-store-' + counter}" (origin-scoped). Use export before clearing site data.`,
    );
  });

  it.each<[string, 'get' | 'put', boolean]>([
    ['the record cannot be read', 'get', false],
    ['the demo library cannot be stored', 'put', false],
    ['the stored record cannot be read', 'get', true],
  ])('fails to start with the platform error as cause when %s', async (_name, method, existing) => {
    const name = freshName();
    if (existing)
      await putRaw(
        name,
        'library',
        { folders: [], notes: [], attachments: [], noteAttachments: [], schemaVersion: 1 },
        'snapshot',
      );
    const failure = new Error('disk gone');
    vi.spyOn(IDBObjectStore.prototype, method).mockImplementation(() => {
      throw failure;
    });
    const repo = new BrowserRepository(sequentialIdSource(), clock(), '0.1.0', name);
    const error = await repo.initialize().catch((e: unknown) => e);
    vi.restoreAllMocks();
    expect(error).toBeInstanceOf(PersistenceError);
    expect((error as PersistenceError).cause).toBe(failure);
    await expect(repo.listFolders()).rejects.toThrow('Repository not initialized');
    await repo.initialize();
    expect(await repo.listFolders()).toHaveLength(existing ? 0 : 10);
  });

  it('reports a database that cannot be opened', async () => {
    vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new Error('blocked by policy');
    });
    const repo = new BrowserRepository(sequentialIdSource(), clock(), '0.1.0', freshName());
    const error = await repo.initialize().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PersistenceError);
    expect((error as PersistenceError).message).toBe('Failed to open the browser database');
  });
});

describe('record check and corrupt-record backup', () => {
  const good = { folders: [], notes: [], attachments: [], noteAttachments: [], schemaVersion: 1 };
  it.each<[string, unknown, string | null]>([
    ['valid', good, null],
    ['not an object', 'snapshot', 'not an object'],
    ['null', null, 'not an object'],
    ['schema 2', { ...good, schemaVersion: 2 }, 'unsupported schema version'],
    ['a list missing', { ...good, attachments: undefined }, 'missing folders or notes'],
    ['a list of another type', { ...good, notes: {} }, 'missing folders or notes'],
    [
      'bad document',
      { ...good, notes: [{ id: 'n1', content: { type: 'doc', content: [{ type: 'video' }] } }] },
      'note n1: Unsupported node type: video',
    ],
  ])('%s', (_name, record, failure) => {
    expect(validateLoadedSnapshot(record)).toBe(failure);
  });

  it('keeps a copy of a bad record on every start and leaves the record itself alone', async () => {
    const name = freshName();
    const bad = {
      folders: [],
      notes: [],
      attachments: [],
      noteAttachments: [],
      schemaVersion: 2,
      mine: 'precious',
    };
    await putRaw(name, 'library', bad, 'snapshot');
    for (let start = 1; start <= 2; start++) {
      const repo = new BrowserRepository(sequentialIdSource(), clock(), '0.1.0', name);
      await expect(repo.initialize()).rejects.toThrow(
        'The saved library was preserved for recovery: unsupported schema version',
      );
      await expect(repo.listFolders()).rejects.toThrow('Repository not initialized');
      const state = await raw(name);
      expect(state.record).toEqual(bad);
      expect(state.backupKeys).toHaveLength(start);
      expect(state.backupKeys.every((k) => /^snapshot-\d+(-\d+)?$/.test(k))).toBe(true);
    }
    const db = await openDB(name, 1);
    const copies = await db.getAll('corrupt-backups');
    db.close();
    expect(copies).toEqual([bad, bad]);
  });

  it('refuses reads and writes once the stored record turns bad', async () => {
    const { repo, name } = await started();
    await putRaw(name, 'library', { schemaVersion: 1, folders: [] }, 'snapshot');
    await expect(repo.listFolders()).rejects.toThrow(
      'Cannot read library: missing folders or notes',
    );
    await expect(repo.createFolder({ name: 'x', parentId: null })).rejects.toThrow(
      'Cannot update library: missing folders or notes',
    );
  });
});

describe('write atomicity', () => {
  function failPut(storeName: string, error: unknown) {
    const put = IDBObjectStore.prototype.put;
    return vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (
      this: IDBObjectStore,
      ...args
    ) {
      if (this.name === storeName) throw error;
      return put.apply(this, args as Parameters<typeof put>);
    });
  }

  it.each<[string, string, unknown, string, typeof PersistenceError]>([
    [
      'record write fails',
      'library',
      new Error('disk gone'),
      'Failed to save library',
      PersistenceError,
    ],
    [
      'bytes write fails',
      'attachments',
      new Error('disk gone'),
      'Failed to save library',
      PersistenceError,
    ],
    [
      'storage is full',
      'library',
      Object.assign(new Error('full'), { name: 'QuotaExceededError' }),
      'Storage quota exceeded',
      QuotaError,
    ],
    [
      'storage is full (other engine)',
      'attachments',
      Object.assign(new Error('full'), { name: 'NS_ERROR_DOM_QUOTA_REACHED' }),
      'Storage quota exceeded',
      QuotaError,
    ],
  ])('%s: neither bytes nor record change', async (_name, store, failure, message, kind) => {
    const { repo, name } = await started();
    const before = await raw(name);
    failPut(store, failure);
    const error = await repo
      .addAttachment({
        originalName: 'a.png',
        mediaType: 'image/png',
        bytes: new Uint8Array([1, 2, 3]),
      })
      .catch((e: unknown) => e);
    vi.restoreAllMocks();
    expect(error).toBeInstanceOf(kind);
    expect((error as Error).message).toBe(message);
    expect((error as PersistenceError).cause).toBe(failure);
    const after = await raw(name);
    expect(after.record).toEqual(before.record);
    expect(after.attachmentKeys).toEqual(before.attachmentKeys);
    expect((await repo.snapshot()).attachments).toEqual([]);
  });

  it('refuses to save a document it could not read back, and writes nothing', async () => {
    const { repo, name } = await started();
    const [summary] = await repo.listNotes({
      scope: { kind: 'all' },
      sort: { key: 'updatedAt', direction: 'desc' },
    });
    const before = await raw(name);
    const bad = { type: 'doc', content: [{ type: 'video' }] } as unknown as EditorDocument;
    const error = await repo
      .saveNote({ noteId: summary!.id, expectedRevision: 1, title: 'x', content: bad })
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ValidationError);
    expect((error as Error).message).toBe('Note content is invalid: Unsupported node type: video');
    await expect(
      repo.createNote({ folderId: summary!.folderId, content: bad }),
    ).rejects.toBeInstanceOf(ValidationError);
    expect((await raw(name)).record).toEqual(before.record);
    const restarted = new BrowserRepository(sequentialIdSource('r'), clock(), '0.1.0', name);
    await expect(restarted.initialize()).resolves.toBeUndefined();
  });

  it('serialises saves from two tabs on the same database', async () => {
    const { repo: tabA, name } = await started();
    const tabB = new BrowserRepository(sequentialIdSource('b'), clock(), '0.1.0', name);
    await tabB.initialize();
    const [summary] = await tabA.listNotes({
      scope: { kind: 'all' },
      sort: { key: 'updatedAt', direction: 'desc' },
    });
    const note = (await tabA.getNote(summary!.id))!;
    await tabA.saveNote({
      noteId: note.id,
      expectedRevision: 1,
      title: 'r2',
      content: docOf('two'),
    });
    await tabB.saveNote({
      noteId: note.id,
      expectedRevision: 2,
      title: 'r3',
      content: docOf('three'),
    });
    const results = await Promise.allSettled([
      tabA.saveNote({ noteId: note.id, expectedRevision: 3, title: 'A', content: docOf('a') }),
      tabB.saveNote({ noteId: note.id, expectedRevision: 3, title: 'B', content: docOf('b') }),
    ]);
    expect(results.map((r) => r.status).sort()).toEqual(['fulfilled', 'rejected']);
    const winner = results.findIndex((r) => r.status === 'fulfilled');
    expect((results[winner] as PromiseFulfilledResult<{ revision: number }>).value.revision).toBe(
      4,
    );
    expect((results[1 - winner] as PromiseRejectedResult).reason).toBeInstanceOf(
      RevisionConflictError,
    );
    expect((await tabB.getNote(note.id))?.title).toBe(winner === 0 ? 'A' : 'B');
  });
});

describe('attachments in the browser store', () => {
  it.each<[string, number, string, string | null]>([
    ['exactly the limit', 10485760, 'image/png', null],
    ['one byte over', 10485761, 'image/png', 'Attachment "pic" is larger than the 10 MiB limit'],
    ['another type', 3, 'image/svg+xml', 'Unsupported attachment type: image/svg+xml'],
    ['a type with parameters', 3, 'image/png; q=1', 'Unsupported attachment type: image/png; q=1'],
  ])('%s', async (_name, size, mediaType, message) => {
    const { repo, name } = await started();
    const pending = repo.addAttachment({
      originalName: 'pic',
      mediaType,
      bytes: new Uint8Array(size),
    });
    if (message === null) {
      expect((await pending).byteLength).toBe(size);
    } else {
      await expect(pending).rejects.toThrow(new PersistenceError(message));
      expect((await raw(name)).attachmentKeys).toEqual([]);
    }
  });

  it('stores exactly the bytes of a view into a larger buffer', async () => {
    const { repo, name } = await started();
    const big = new Uint8Array([9, 9, 1, 2, 3, 9]);
    const a = await repo.addAttachment({
      originalName: 'v.png',
      mediaType: 'image/png',
      bytes: big.subarray(2, 5),
    });
    const db = await openDB(name, 1);
    const stored = (await db.get('attachments', a.id)) as ArrayBuffer;
    db.close();
    expect(stored.byteLength).toBe(3);
    expect(Array.from((await repo.getAttachmentBytes(a.id))!)).toEqual([1, 2, 3]);
  });

  it.each<[string, unknown]>([
    ['an array buffer', new Uint8Array([5, 6]).buffer],
    ['a typed array view', new Uint8Array([0, 5, 6]).subarray(1)],
    // jsdom's Blob cannot be cloned into the test database; a browser's can.
    ['a blob', new NodeBlob([new Uint8Array([5, 6])])],
  ])('reads bytes stored as %s', async (_name, value) => {
    const { repo, name } = await started();
    await putRaw(name, 'attachments', value, 'raw');
    expect(Array.from((await repo.getAttachmentBytes('raw'))!)).toEqual([5, 6]);
  });

  it('cancels an export when listed bytes are missing', async () => {
    const { repo, name } = await started();
    const a = await repo.addAttachment({
      originalName: 'a.png',
      mediaType: 'image/png',
      bytes: new Uint8Array([1]),
    });
    const db = await openDB(name, 1);
    await db.delete('attachments', a.id);
    db.close();
    await expect(repo.exportLibrary()).rejects.toThrow(
      `Missing bytes for attachment ${a.id}; export cancelled`,
    );
  });

  it('exports with its own application version', async () => {
    const { repo } = await started();
    expect((await repo.exportLibrary()).app).toEqual({ name: 'Vexalune', version: '9.9.9' });
  });
});

describe('preferences', () => {
  it('ignores a failed save and keeps the previous preferences', async () => {
    const { repo } = await started();
    await repo.savePreferences({ theme: 'dark' });
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new Error('no room');
    });
    await expect(repo.savePreferences({ theme: 'light' })).resolves.toBeUndefined();
    vi.restoreAllMocks();
    expect(await repo.getPreferences()).toEqual({ theme: 'dark' });
  });
});
