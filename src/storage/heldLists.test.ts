import { describe, expect, it } from 'vitest';
import type { NoteQuery, NoteSummary } from '../domain/types';
import { HeldLists, listKey } from './heldLists';
import type { NotesRepository } from './repository';

const ALL: NoteQuery = { scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } };
const INBOX: NoteQuery = { scope: { kind: 'inbox' }, sort: { key: 'title', direction: 'asc' } };

/** A library whose change count the test moves, as a write of any window or a sync would. */
function fakeLibrary(options: { count?: boolean; failCount?: boolean } = {}) {
  const library = {
    count: 0,
    listed: [] as NoteQuery[],
    repo: {
      listNotes(query: NoteQuery) {
        library.listed.push(query);
        return Promise.resolve([{ id: `n${library.listed.length}` }] as unknown as NoteSummary[]);
      },
    } as unknown as NotesRepository,
  };
  if (options.count !== false) {
    library.repo.changeCount = () =>
      options.failCount ? Promise.reject(new Error('closed')) : Promise.resolve(library.count);
  }
  return library;
}

describe('HeldLists', () => {
  it('answers the same query from the held answer while the count stays', async () => {
    const library = fakeLibrary();
    const held = new HeldLists(library.repo);
    const first = await held.list(ALL);
    // The same array: one copy of the list in the page.
    expect(await held.list({ ...ALL, searchScope: 'all' })).toBe(first);
    expect(await held.list({ ...ALL, search: '' })).toBe(first);
    expect(library.listed).toHaveLength(1);
  });

  it('asks again after any write or sync apply moved the count', async () => {
    const library = fakeLibrary();
    const held = new HeldLists(library.repo);
    const first = await held.list(ALL);
    const inbox = await held.list(INBOX);
    expect(await held.list(ALL)).toBe(first);
    library.count += 1;
    const second = await held.list(ALL);
    expect(second).not.toBe(first);
    expect(await held.list(ALL)).toBe(second);
    // The inbox answer was held at the old count: never reused again.
    expect(await held.list(INBOX)).not.toBe(inbox);
    expect(library.listed).toEqual([ALL, INBOX, ALL, INBOX]);
  });

  it('keeps two answers and tells searches apart by text and scope', async () => {
    const library = fakeLibrary();
    const held = new HeldLists(library.repo);
    const rare = { ...ALL, search: 'rare', searchScope: 'all' as const };
    await held.list(ALL);
    await held.list(rare);
    await held.list({ ...rare, searchScope: 'current' as const });
    expect(library.listed).toHaveLength(3);
    // The oldest of three went.
    await held.list(ALL);
    expect(library.listed).toHaveLength(4);
    expect(listKey(rare)).not.toBe(listKey({ ...rare, search: 'Rare' }));
  });

  it('always asks where the library keeps no count or the count cannot be read', async () => {
    for (const options of [{ count: false }, { failCount: true }]) {
      const library = fakeLibrary(options);
      const held = new HeldLists(library.repo);
      await held.list(ALL);
      await held.list(ALL);
      expect(library.listed).toHaveLength(2);
    }
  });
});

const summary = (id: string, updatedAt: number, folderId = 'inbox') =>
  ({ id, updatedAt, folderId, title: id }) as unknown as NoteSummary;

/** A library of active notes, listed in its own order, with counts; `count` moves as writes do. */
function countingLibrary(notes: NoteSummary[], folderOf: Record<string, string> = {}) {
  const library = {
    count: 7,
    // Moved by another window's write between the two reads of a derivation.
    writeDuringCounts: false,
    listed: [] as NoteQuery[],
    repo: {
      changeCount: () => Promise.resolve(library.count),
      counts() {
        if (library.writeDuringCounts) library.count += 1;
        const byFolder: Record<string, number> = {};
        for (const n of notes) {
          const folder = folderOf[n.id] ?? 'inbox';
          byFolder[folder] = (byFolder[folder] ?? 0) + 1;
        }
        return Promise.resolve({
          all: notes.length,
          inbox: byFolder.inbox ?? 0,
          archive: 0,
          trash: 0,
          byFolder,
        });
      },
      listNotes(query: NoteQuery) {
        library.listed.push(query);
        const kept = notes.filter((n) => {
          const folder = folderOf[n.id] ?? 'inbox';
          if (query.scope.kind === 'inbox') return folder === 'inbox';
          if (query.scope.kind === 'folder') return folder === query.scope.folderId;
          return query.scope.kind === 'all';
        });
        const byTitle = query.sort.key === 'title';
        return Promise.resolve(
          byTitle ? [...kept].sort((a, b) => (a.id < b.id ? -1 : 1)) : [...kept],
        );
      },
    } as unknown as NotesRepository,
  };
  return library;
}

const PALETTE: NoteQuery = { ...ALL, searchScope: 'all' };

describe('HeldLists: All Notes from a held answer of the same notes', () => {
  // Newest first, ties by the greater id first in UTF-8 byte order: "\u{1F600}"
  // (a surrogate pair) comes after "\uFFFD", though its first code unit is lower.
  const newestFirst = [
    summary('b', 30),
    summary('\u{1F600}', 20),
    summary('\uFFFD', 20),
    summary('a2', 20),
    summary('a10', 20),
    summary('c', 10),
  ];

  it('puts a held All Notes by title in the library order by updated time', async () => {
    const library = countingLibrary(newestFirst);
    const held = new HeldLists(library.repo);
    const byTitle = await held.list({
      scope: { kind: 'all' },
      sort: { key: 'title', direction: 'asc' },
    });
    expect(byTitle.map((n) => n.id)).not.toEqual(newestFirst.map((n) => n.id));
    const palette = await held.list(PALETTE);
    expect(palette.map((n) => n.id)).toEqual(newestFirst.map((n) => n.id));
    const oldestFirst = await held.list({ ...ALL, sort: { key: 'updatedAt', direction: 'asc' } });
    expect(oldestFirst.map((n) => n.id)).toEqual(newestFirst.map((n) => n.id).reverse());
    expect(library.listed).toHaveLength(1);
    // The derived answer is held in its turn.
    expect(await held.list(PALETTE)).toBe(palette);
  });

  it('reuses a held Inbox or folder answer only while the counts say it holds every active note', async () => {
    const sameSort = { key: 'updatedAt', direction: 'desc' } as const;
    const cases: Array<[string, Record<string, string>, NoteQuery, boolean]> = [
      ['every note in the Inbox', {}, { scope: { kind: 'inbox' }, sort: sameSort }, true],
      [
        'every note under one folder',
        Object.fromEntries(newestFirst.map((n) => [n.id, 'f1'])),
        { scope: { kind: 'folder', folderId: 'f1' }, sort: sameSort },
        true,
      ],
      ['one note elsewhere', { c: 'f1' }, { scope: { kind: 'inbox' }, sort: sameSort }, false],
      [
        'a search that kept every note',
        {},
        { scope: { kind: 'inbox' }, sort: sameSort, search: 'e' },
        false,
      ],
    ];
    for (const [name, folderOf, first, reused] of cases) {
      const library = countingLibrary(newestFirst, folderOf);
      const held = new HeldLists(library.repo);
      const shown = await held.list(first);
      const palette = await held.list(PALETTE);
      expect(library.listed, name).toHaveLength(reused ? 1 : 2);
      if (reused) expect(palette, name).toBe(shown);
      expect(
        palette.map((n) => n.id),
        name,
      ).toEqual(newestFirst.map((n) => n.id));
    }
  });

  it('asks the library when a write lands while the counts are read, or after the answer', async () => {
    for (const during of [true, false]) {
      const library = countingLibrary(newestFirst);
      const held = new HeldLists(library.repo);
      await held.list({ scope: { kind: 'inbox' }, sort: ALL.sort });
      if (during) library.writeDuringCounts = true;
      else library.count += 1;
      await held.list(PALETTE);
      expect(library.listed.map((q) => q.scope.kind)).toEqual(['inbox', 'all']);
    }
  });
});
