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
