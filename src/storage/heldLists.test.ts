import { describe, expect, it } from 'vitest';
import { testFolder, testNote, textDoc } from '../../test/testRecords';
import { derivePlainText } from '../domain/editorSchema';
import { NotFoundError } from '../domain/errors';
import type { Folder, Id, Note, NoteQuery, NoteSummary, SaveNoteInput } from '../domain/types';
import { HeldLists, ListingSuperseded, listKey } from './heldLists';
import type { NotesRepository } from './repository';
import { storeListsNote, storeOrder, storeSummary } from './storeListing';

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
  it('sends a listing of a turn in its lane, and none once the turn is no longer wanted', async () => {
    const lanes: (string | undefined)[] = [];
    const cancelled: string[] = [];
    let wanted = true;
    const repo = {
      changeCount: () => Promise.resolve(0),
      listNotes(_query: NoteQuery, lane?: string) {
        lanes.push(lane);
        return Promise.resolve([] as NoteSummary[]);
      },
      cancelListings(lane: string) {
        cancelled.push(lane);
        return Promise.reject(new Error('window closed'));
      },
    } as unknown as NotesRepository;
    const held = new HeldLists(repo);
    await held.list(ALL, { lane: 'list', wanted: () => wanted });
    expect(lanes).toEqual(['list']);
    wanted = false;
    await expect(held.list(INBOX, { lane: 'list', wanted: () => wanted })).rejects.toBeInstanceOf(
      ListingSuperseded,
    );
    expect(lanes).toEqual(['list']);
    // A held answer needs no listing, wanted or not.
    await expect(held.list(ALL, { lane: 'list', wanted: () => wanted })).resolves.toEqual([]);
    // A cancel that fails is no failure of the page.
    held.supersede('list');
    await new Promise((r) => setTimeout(r, 0));
    expect(cancelled).toEqual(['list']);
  });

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

  it('keeps two searches and two unsearched answers apart, and tells searches apart by text and scope', async () => {
    const library = fakeLibrary();
    const held = new HeldLists(library.repo);
    const rare = { ...ALL, search: 'rare', searchScope: 'all' as const };
    const rareHere = { ...rare, searchScope: 'current' as const };
    const common = { ...ALL, search: 'e', searchScope: 'all' as const };
    const all = await held.list(ALL);
    await held.list(rare);
    await held.list(rareHere);
    await held.list(common);
    expect(library.listed).toHaveLength(4);
    // Searches never push out the list they were typed over.
    expect(await held.list(ALL)).toBe(all);
    const commonAgain = await held.list(common);
    await held.list(rareHere);
    expect(library.listed).toHaveLength(4);
    // The oldest of three searches went.
    await held.list(rare);
    expect(library.listed).toHaveLength(5);
    expect(await held.list(common)).not.toBe(commonAgain);
    // A third unsearched answer lets the oldest go.
    await held.list(INBOX);
    await held.list({ ...ALL, sort: { key: 'title', direction: 'asc' } });
    expect(await held.list(ALL)).not.toBe(all);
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

/**
 * An in-memory library that lists as the native store does and answers its
 * commands in the order they were sent; each write commits once. `between`
 * runs right after a write, as another window's or a sync's write landing
 * before this window's next reading.
 */
function storeLibrary(notes: Note[], folders: Folder[]) {
  const stored = new Map(notes.map((n) => [n.id, structuredClone(n)]));
  const library = {
    count: 1,
    now: 1000,
    listed: [] as NoteQuery[],
    // The note each commit wrote, if any, as the native store logs them.
    commits: [] as Array<{ count: number; id: Id | null; folders?: boolean }>,
    // The store cannot tell the notes since: a sync apply or an import of many notes.
    untold: false,
    sinceAsked: 0,
    // The queries each save named.
    savesAsked: [] as NoteQuery[][],
    between: null as null | (() => void),
    // While set, lists read their answer at once and give it only once it settles.
    listsHeld: null as null | Promise<void>,
    fresh(query: NoteQuery): NoteSummary[] {
      return [...stored.values()]
        .filter((n) => storeListsNote(n, query, folders))
        .map(storeSummary)
        .sort(storeOrder(query.sort)!);
    },
    write(id: Id, change: Partial<Note>): Note {
      const n = stored.get(id);
      if (!n) throw new NotFoundError(`Note ${id} not found`);
      Object.assign(n, change, { updatedAt: library.now });
      library.count += 1;
      library.commits.push({ count: library.count, id });
      library.between?.();
      return structuredClone(n);
    },
    moveFolder(id: Id, parentId: Id | null) {
      const f = folders.find((x) => x.id === id)!;
      f.parentId = parentId;
      library.count += 1;
      library.commits.push({ count: library.count, id: null, folders: true });
    },
    repo: {
      changeCount: async () => library.count,
      async notesSince(count: number) {
        library.sinceAsked += 1;
        const since = library.commits.filter((c) => c.count > count);
        const ids = new Set(since.flatMap((c) => (c.id ? [c.id] : [])));
        const notes = [...ids].map((id) => structuredClone(stored.get(id)!));
        const folders = since.some((c) => c.folders);
        return { count: library.count, notes: library.untold ? null : notes, folders };
      },
      listFolders: async () => structuredClone(folders),
      getNote: async (id: Id) => structuredClone(stored.get(id) ?? null),
      async listNotes(query: NoteQuery) {
        library.listed.push(query);
        const answer = library.fresh(query);
        if (library.listsHeld) await library.listsHeld;
        return answer;
      },
      saveNote: (input: SaveNoteInput) => Promise.resolve(save(input)),
      // The counts around the save's own commit, as the store reads them
      // under its lock: a write landing after it comes after both.
      async saveNoteListed(input: SaveNoteInput, queries: NoteQuery[]) {
        library.savesAsked.push(queries);
        const countBefore = library.count;
        const receipt = save(input);
        const n = stored.get(input.noteId)!;
        return {
          receipt,
          countBefore,
          countAfter: countBefore + 1,
          summary: storeSummary(n),
          listedIn: queries.map((q) => storeListsNote(n, q, folders)),
        };
      },
      async moveNote(noteId: Id, folderId: Id) {
        library.write(noteId, { folderId });
      },
      async setArchived(noteId: Id, archived: boolean) {
        library.write(noteId, { archivedAt: archived ? library.now : null });
      },
      async createNote(input: { folderId: Id; title?: string }) {
        const n = testNote(`new-${library.count}`, input.title ?? '', input.folderId);
        stored.set(n.id, { ...n, createdAt: library.now });
        return library.write(n.id, {});
      },
      async linkAttachment() {
        library.count += 1;
        library.commits.push({ count: library.count, id: null });
        library.between?.();
      },
    } as unknown as NotesRepository,
  };
  const save = (input: SaveNoteInput) => {
    const n = library.write(input.noteId, {
      title: input.title,
      content: input.content,
      plainText: derivePlainText(input.content),
      revision: (stored.get(input.noteId)?.revision ?? 0) + 1,
    });
    return { noteId: n.id, revision: n.revision, updatedAt: n.updatedAt };
  };
  return library;
}

describe('HeldLists: a write of this window keeps the held answers', () => {
  const folders = [
    testFolder('inbox', 'Inbox', null, { protectedRole: 'inbox' }),
    testFolder('f1', 'Work'),
    testFolder('f1a', 'Plans', 'f1'),
  ];
  const note = (id: string, title: string, folderId: string, updatedAt: number, text = title) => ({
    ...testNote(id, title, folderId, updatedAt),
    content: textDoc(text),
    plainText: text,
  });
  // Ties on every key: b and c share the updated time, and their titles
  // differ only in case; ids whose UTF-16 and UTF-8 orders differ.
  const library = () =>
    storeLibrary(
      [
        note('a', 'Alpha', 'inbox', 100),
        note('b', 'beta', 'inbox', 200, 'the beta plan'),
        note('c', 'Beta', 'f1', 200, 'beta again'),
        note('\u{1F600}', 'Gamma', 'f1a', 300),
        note('\uFFFD', 'gamma', 'inbox', 300),
      ],
      folders,
    );
  const by = (key: 'title' | 'updatedAt', direction: 'asc' | 'desc') => ({ key, direction });
  const all = (sort = by('updatedAt', 'desc'), extra: Partial<NoteQuery> = {}): NoteQuery => ({
    scope: { kind: 'all' },
    sort,
    ...extra,
  });
  const long = `${'word '.repeat(40)}\u00a0 and\tmore`;
  const cases: Array<{
    name: string;
    held: [NoteQuery, NoteQuery];
    now?: number;
    write(repo: NotesRepository): Promise<unknown>;
  }> = [
    {
      name: 'a title change',
      held: [all(by('title', 'asc')), all()],
      write: (r) =>
        r.saveNote({ noteId: 'a', expectedRevision: 1, title: 'Zeta', content: textDoc('x') }),
    },
    {
      name: 'a content change that changes the preview',
      held: [all(), { scope: { kind: 'inbox' }, sort: by('updatedAt', 'asc') }],
      write: (r) =>
        r.saveNote({ noteId: 'b', expectedRevision: 1, title: 'beta', content: textDoc(long) }),
    },
    {
      name: 'a move that changes its place',
      held: [
        { scope: { kind: 'inbox' }, sort: by('title', 'desc') },
        { scope: { kind: 'folder', folderId: 'f1' }, sort: by('updatedAt', 'desc') },
      ],
      now: 50,
      write: (r) => r.moveNote('\u{1F600}', 'inbox'),
    },
    {
      name: 'a note leaving a search',
      held: [
        all(by('title', 'asc'), { search: ' BETA ', searchScope: 'current' }),
        {
          scope: { kind: 'folder', folderId: 'f1' },
          sort: by('updatedAt', 'desc'),
          search: 'beta',
        },
      ],
      write: (r) =>
        r.saveNote({ noteId: 'c', expectedRevision: 1, title: 'Delta', content: textDoc('gone') }),
    },
    {
      name: 'a note entering a search of all notes from a folder',
      held: [
        {
          scope: { kind: 'folder', folderId: 'f1' },
          sort: by('title', 'asc'),
          search: 'zzz',
          searchScope: 'all',
        },
        all(by('title', 'desc'), { search: 'zzz' }),
      ],
      write: (r) =>
        r.saveNote({ noteId: 'a', expectedRevision: 1, title: 'Alpha', content: textDoc('ZZZ') }),
    },
    {
      name: 'ties on the title and the updated time',
      held: [all(by('title', 'asc')), all(by('updatedAt', 'desc'))],
      now: 200,
      write: (r) =>
        r.saveNote({ noteId: 'a', expectedRevision: 1, title: 'BETA', content: textDoc('y') }),
    },
    {
      name: 'an archived note',
      held: [all(), { scope: { kind: 'archive' }, sort: by('title', 'asc') }],
      write: (r) => r.setArchived('b', true),
    },
    {
      name: 'a new note',
      held: [
        all(by('title', 'asc')),
        { scope: { kind: 'folder', folderId: 'f1' }, sort: by('title', 'asc') },
      ],
      write: (r) => r.createNote({ folderId: 'f1a', title: 'Beta' }),
    },
    {
      name: 'a link to an attachment',
      held: [all(), all(by('title', 'asc'))],
      write: (r) => r.linkAttachment('a', 'img'),
    },
  ];

  // The same write made by this window (through its tracking) or by another
  // window (straight to the library): both leave the held answers as fresh.
  const writers = [
    { who: 'its own', own: true },
    { who: "another window's", own: false },
  ];
  it.each(cases.flatMap((c) => writers.map((w) => ({ ...c, ...w }))))(
    'answers as a fresh list would after $who $name',
    async ({ held: queries, now, write, own }) => {
      const lib = library();
      if (now !== undefined) lib.now = now;
      const held = new HeldLists(lib.repo);
      for (const q of queries) await held.list(q);
      const asked = lib.listed.length;
      await write(own ? held.tracking() : lib.repo);
      for (const q of queries) expect(await held.list(q)).toEqual(lib.fresh(q));
      // From the held answers, brought to the new count.
      expect(lib.listed).toHaveLength(asked);
      // Another window's write: one question for both answers.
      if (!own) expect(lib.sinceAsked).toBe(1);
    },
  );

  it("brings the held answers past several writes of other windows and this window's own", async () => {
    const lib = library();
    const held = new HeldLists(lib.repo);
    const queries = [
      all(by('title', 'asc'), { search: 'beta' }),
      { scope: { kind: 'folder', folderId: 'f1' }, sort: by('updatedAt', 'desc') } as NoteQuery,
    ];
    for (const q of queries) await held.list(q);
    const r = lib.repo;
    lib.now = 2000;
    await r.saveNote({ noteId: 'a', expectedRevision: 1, title: 'Beta', content: textDoc('a') });
    await r.moveNote('b', 'f1a');
    await r.createNote({ folderId: 'f1', title: 'beta three' });
    await r.setArchived('c', true);
    // This window's own write cannot carry them: the count moved by more than one.
    await held
      .tracking()
      .saveNote({ noteId: 'a', expectedRevision: 2, title: 'alpha', content: textDoc('beta') });
    lib.now = 3000;
    await r.moveNote('\u{1F600}', 'inbox');
    for (const q of queries) expect(await held.list(q), JSON.stringify(q)).toEqual(lib.fresh(q));
    expect(lib.listed).toHaveLength(2);
  });

  it('lists again where the library cannot tell the notes since, or a folder moved', async () => {
    const folderScope: NoteQuery = {
      scope: { kind: 'folder', folderId: 'f1' },
      sort: by('title', 'asc'),
    };
    const cases: Array<[string, (lib: ReturnType<typeof library>) => void, NoteQuery[]]> = [
      [
        'a sync apply or an import of many notes',
        (lib) => {
          lib.untold = true;
          lib.write('a', { title: 'Synced' });
        },
        [all(), folderScope],
      ],
      ['a folder moved', (lib) => lib.moveFolder('f1a', null), [folderScope]],
    ];
    for (const [name, change, relisted] of cases) {
      const lib = library();
      const held = new HeldLists(lib.repo);
      const queries = [all(), folderScope];
      for (const q of queries) await held.list(q);
      const asked = lib.listed.length;
      change(lib);
      for (const q of queries) expect(await held.list(q), name).toEqual(lib.fresh(q));
      expect(lib.listed.slice(asked), name).toEqual(relisted);
    }
  });

  it('asks the library again when another write lands between, or the count cannot be read, unless it tells the notes since', async () => {
    for (const failure of ['write between', 'count unreadable'] as const) {
      for (const since of [false, true]) {
        const name = `${failure}${since ? ', notes since told' : ''}`;
        const lib = library();
        if (!since) delete lib.repo.notesSince;
        const held = new HeldLists(lib.repo);
        const q = all(by('title', 'asc'));
        await held.list(q);
        if (failure === 'write between') {
          lib.between = () => {
            lib.between = null;
            void lib.repo.moveNote('c', 'inbox');
          };
        } else {
          lib.repo.changeCount = () => Promise.reject(new Error('closed'));
        }
        await held.tracking().moveNote('a', 'f1');
        if (failure === 'count unreadable') lib.repo.changeCount = async () => lib.count;
        expect(await held.list(q), name).toEqual(lib.fresh(q));
        expect(lib.listed, name).toHaveLength(since ? 1 : 2);
      }
    }
  });

  it('brings the held answers along by the counts a save answers: one call, nothing read around it', async () => {
    for (const after of ['nothing', 'another write', 'count unreadable'] as const) {
      const lib = library();
      const queries = [
        { scope: { kind: 'folder', folderId: 'f1' }, sort: by('title', 'asc') } as NoteQuery,
        all(by('updatedAt', 'desc'), { search: 'beta' }),
      ];
      const reads: string[] = [];
      const watched = new Proxy(lib.repo, {
        get(target, name) {
          const value: unknown = Reflect.get(target, name, target);
          if (typeof value !== 'function') return value;
          return (...args: unknown[]) => {
            reads.push(String(name));
            return (value as (...a: unknown[]) => unknown).apply(target, args);
          };
        },
      });
      const held = new HeldLists(watched);
      for (const q of queries) await held.list(q);
      reads.length = 0;
      if (after === 'another write') {
        lib.between = () => {
          lib.between = null;
          void lib.repo.moveNote('\u{1F600}', 'inbox');
        };
      }
      if (after === 'count unreadable') lib.repo.changeCount = () => Promise.reject(new Error('x'));
      const receipt = await held
        .tracking()
        .saveNote({ noteId: 'c', expectedRevision: 1, title: 'Gamma', content: textDoc('no') });
      expect(receipt.revision, after).toBe(2);
      expect(reads, after).toEqual(['saveNoteListed']);
      expect(lib.savesAsked.at(-1), after).toEqual([...queries].reverse());
      lib.repo.changeCount = async () => lib.count;
      const listed = lib.listed.length;
      for (const q of queries) expect(await held.list(q), after).toEqual(lib.fresh(q));
      // Carried to the count after the save; a later write comes through the notes since.
      expect(lib.listed.length, after).toBe(listed);
    }
  });

  it("gives the row a save answered once, and never after a listing or another window's write", async () => {
    const q = all(by('title', 'asc'));
    const saveA = (held: HeldLists, revision: number) =>
      held.tracking().saveNote({
        noteId: 'a',
        expectedRevision: revision,
        title: 'Zeta',
        content: textDoc('x'),
      });
    const cases: Array<[string, (lib: ReturnType<typeof library>, held: HeldLists) => unknown]> = [
      ['asked at once', () => undefined],
      ['after a listing', (_lib, held) => held.list(all())],
      [
        'after a write elsewhere was learned',
        async (lib, held) => {
          await lib.repo.moveNote('b', 'f1');
          await held.list(q);
        },
      ],
    ];
    for (const [name, between] of cases) {
      const lib = library();
      const held = new HeldLists(lib.repo);
      await held.list(q);
      await saveA(held, 1);
      await between(lib, held);
      const row = held.savedRow('a', q);
      if (name === 'asked at once') {
        expect(row, name).toEqual(lib.fresh(q).find((n) => n.id === 'a'));
        expect(held.savedRow('a', q), `${name}, again`).toBeUndefined();
      } else {
        expect(row, name).toBeUndefined();
      }
      expect(held.savedRow('b', q), name).toBeUndefined();
    }
  });

  it('passes a failed write on unchanged and keeps the answers of the unchanged library', async () => {
    const lib = library();
    const held = new HeldLists(lib.repo);
    const q = all();
    const first = await held.list(q);
    await expect(held.tracking().moveNote('ghost', 'inbox')).rejects.toBeInstanceOf(NotFoundError);
    expect(await held.list(q)).toBe(first);
    expect(lib.listed).toHaveLength(1);
  });

  it('leaves an older answer unheld when it arrives after the write brought the held ones along', async () => {
    const lib = library();
    const held = new HeldLists(lib.repo);
    const q = all();
    await held.list(q);
    // Read at the count before the save, answered after it.
    let answer = () => {};
    lib.listsHeld = new Promise((resolve) => (answer = resolve));
    const late = held.list({ scope: { kind: 'inbox' }, sort: by('title', 'asc') });
    await Promise.resolve();
    await held.tracking().saveNote({
      noteId: 'a',
      expectedRevision: 1,
      title: 'Zeta',
      content: textDoc('x'),
    });
    answer();
    await late;
    expect(await held.reuse(q)).toEqual(lib.fresh(q));
  });
});
