import { describe, expect, it } from 'vitest';
import {
  compareNotes,
  matchesSearch,
  noteInScope,
  normalizeForSearch,
  relistOneNote,
  runQuery,
  toSummary,
} from './query';
import { derivePreview } from './editorSchema';
import type { Folder, Note, NoteQuery, NoteScope } from './types';

function folder(id: string, parentId: string | null, role: 'inbox' | null = null): Folder {
  return {
    id,
    parentId,
    name: id,
    siblingOrder: 0,
    createdAt: 0,
    updatedAt: 0,
    protectedRole: role,
  };
}

function note(id: string, extra: Partial<Note> = {}): Note {
  return {
    id,
    folderId: 'inbox',
    title: id,
    content: { type: 'doc' },
    contentVersion: 1,
    plainText: '',
    createdAt: 0,
    updatedAt: 0,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
    ...extra,
  };
}

const folders = [
  folder('inbox', null, 'inbox'),
  folder('sub', 'inbox'),
  folder('work', null),
  folder('team', 'work'),
];

describe('noteInScope', () => {
  const active = note('a', { folderId: 'sub' });
  const archived = note('b', { archivedAt: 5 });
  const both = note('c', { archivedAt: 5, trashedAt: 6 });
  const scopes: Record<string, NoteScope> = {
    all: { kind: 'all' },
    inbox: { kind: 'inbox' },
    archive: { kind: 'archive' },
    trash: { kind: 'trash' },
    'folder inbox': { kind: 'folder', folderId: 'inbox' },
    'folder work': { kind: 'folder', folderId: 'work' },
  };
  it.each<[string, Note, string[]]>([
    ['active note in a subfolder of the Inbox', active, ['all', 'folder inbox']],
    ['archived note', archived, ['archive']],
    ['archived and trashed note', both, ['trash']],
    ['active note directly in the Inbox', note('d'), ['all', 'inbox', 'folder inbox']],
    [
      'active note in a descendant of work',
      note('e', { folderId: 'team' }),
      ['all', 'folder work'],
    ],
  ])('%s', (_name, n, expected) => {
    const inScopes = Object.entries(scopes)
      .filter(([, s]) => noteInScope(n, s, folders))
      .map(([name]) => name);
    expect(inScopes).toEqual(expected);
  });

  it('has no Inbox scope in a library without an Inbox', () => {
    expect(noteInScope(note('x'), { kind: 'inbox' }, [folder('inbox', null)])).toBe(false);
  });
});

describe('search', () => {
  it.each<[string, string, string, boolean]>([
    ['composed capitals match decomposed lower case', 'CAFÉ', 'cafe\u0301 menu', true],
    ['surrounding space is trimmed', '  plan ', 'project plan', true],
    ['substring, no word boundaries', 'plan', 'PLANNING', true],
    ['no fuzziness', 'pla n', 'plan', false],
    ['no accent folding', 'cafe', 'café', false],
    ['title and text are joined by a newline, not searched across', 'title body', 'body', false],
  ])('%s', (_name, search, plainText, expected) => {
    expect(matchesSearch({ title: 'title', plainText }, search)).toBe(expected);
  });

  it.each([undefined, '', '   '])('search %j matches everything', (search) => {
    expect(matchesSearch({ title: 'x', plainText: 'y' }, search)).toBe(true);
  });

  it('normalises to composed lower case without surrounding white space', () => {
    expect(normalizeForSearch(' \n\u00C9COLE\u2028')).toBe('\u00e9cole');
    expect(normalizeForSearch('E\u0301')).toBe('\u00e9');
  });
});

describe('runQuery', () => {
  const notes = [
    note('n1', { folderId: 'work', title: 'Budget 2024', updatedAt: 10 }),
    note('n2', { folderId: 'inbox', title: 'budget ideas', updatedAt: 20 }),
    note('n3', { folderId: 'team', title: 'Team budget', updatedAt: 30, archivedAt: 31 }),
    note('n4', {
      folderId: 'team',
      title: 'Team budget old',
      updatedAt: 40,
      archivedAt: 41,
      trashedAt: 42,
    }),
    note('n5', { folderId: 'work', title: 'Other', updatedAt: 50 }),
  ];
  const sort = { key: 'updatedAt', direction: 'desc' } as const;
  const ids = (query: Omit<NoteQuery, 'sort'>) =>
    runQuery(notes, folders, { sort, ...query }).map((n) => n.id);

  it.each<[string, Omit<NoteQuery, 'sort'>, string[]]>([
    [
      'folder scope includes descendants',
      { scope: { kind: 'folder', folderId: 'work' } },
      ['n5', 'n1'],
    ],
    [
      'search within the current scope',
      { scope: { kind: 'folder', folderId: 'work' }, search: 'budget', searchScope: 'current' },
      ['n1'],
    ],
    [
      'search widened to every active note',
      { scope: { kind: 'folder', folderId: 'work' }, search: 'budget', searchScope: 'all' },
      ['n2', 'n1'],
    ],
    [
      'widened search of the Archive keeps archived notes only',
      { scope: { kind: 'archive' }, search: 'budget', searchScope: 'all' },
      ['n3'],
    ],
    [
      'widened search of the Trash',
      { scope: { kind: 'trash' }, search: 'budget', searchScope: 'all' },
      ['n4'],
    ],
    [
      'blank search widened lists every active note',
      { scope: { kind: 'folder', folderId: 'team' }, search: '   ', searchScope: 'all' },
      ['n5', 'n2', 'n1'],
    ],
    [
      'empty search is not widened',
      { scope: { kind: 'folder', folderId: 'team' }, search: '', searchScope: 'all' },
      [],
    ],
  ])('%s', (_name, query, expected) => {
    expect(ids(query)).toEqual(expected);
  });
});

describe('compareNotes', () => {
  const order = (list: Note[], key: 'title' | 'updatedAt', direction: 'asc' | 'desc' | 'ASC') =>
    [...list].sort((a, b) => compareNotes(a, b, { key, direction } as never)).map((n) => n.id);

  it('sorts titles by base-strength collation, ties by updatedAt in the direction', () => {
    const list = [
      note('x', { title: 'Apple', updatedAt: 3 }),
      note('y', { title: 'banana', updatedAt: 1 }),
      note('z', { title: 'apple', updatedAt: 2 }),
    ];
    expect(order(list, 'title', 'asc')).toEqual(['z', 'x', 'y']);
    expect(order(list, 'title', 'desc')).toEqual(['y', 'x', 'z']);
  });

  it('breaks equal times by ascending id in both directions', () => {
    const list = [
      note('b', { updatedAt: 5 }),
      note('a', { updatedAt: 5 }),
      note('c', { updatedAt: 9 }),
    ];
    expect(order(list, 'updatedAt', 'desc')).toEqual(['c', 'a', 'b']);
    expect(order(list, 'updatedAt', 'asc')).toEqual(['a', 'b', 'c']);
  });

  it('treats any direction other than "asc" as descending', () => {
    const list = [note('a', { updatedAt: 1 }), note('b', { updatedAt: 2 })];
    expect(order(list, 'updatedAt', 'ASC')).toEqual(['b', 'a']);
  });
});

describe('one saved note in a listed query', () => {
  const library = [
    note('a', { title: 'Apple', updatedAt: 40, plainText: 'red fruit' }),
    note('b', { title: 'Banana', updatedAt: 30, plainText: 'yellow fruit' }),
    note('c', { title: 'Cherry', updatedAt: 20, plainText: 'small red fruit' }),
    note('d', { title: 'Date', updatedAt: 10, plainText: 'brown', folderId: 'work' }),
  ];
  const rows = (q: NoteQuery) =>
    runQuery(library, folders, q).map((n) => toSummary(n, derivePreview(n.plainText)));
  const newest: NoteQuery['sort'] = { key: 'updatedAt', direction: 'desc' };
  const byTitle: NoteQuery['sort'] = { key: 'title', direction: 'asc' };
  const all: NoteScope = { kind: 'all' };

  // Each case: the query, the changed note (null: gone), what the whole query gives again.
  const cases: Array<[string, NoteQuery, string, Partial<Note> | null]> = [
    [
      'edited: moves to the top of newest first',
      { scope: all, sort: newest },
      'c',
      { updatedAt: 50, plainText: 'now ripe' },
    ],
    [
      'renamed: takes its place by title',
      { scope: all, sort: byTitle },
      'a',
      { title: 'Zucchini', updatedAt: 50 },
    ],
    [
      'stops matching the search: dropped',
      { scope: all, sort: newest, search: 'red' },
      'c',
      { updatedAt: 50, plainText: 'green' },
    ],
    [
      'starts matching the search: added',
      { scope: all, sort: newest, search: 'red' },
      'b',
      { updatedAt: 5, plainText: 'red now' },
    ],
    [
      'outside the folder shown: not added',
      { scope: { kind: 'inbox' }, sort: newest },
      'd',
      { updatedAt: 50 },
    ],
    ['trashed: leaves All Notes', { scope: all, sort: newest }, 'b', { trashedAt: 60 }],
    ['gone from the store: dropped', { scope: all, sort: newest }, 'a', null],
  ];
  it.each(cases)('%s', (_name, query, id, change) => {
    const before = rows(query);
    const changed = change && { ...library.find((n) => n.id === id)!, ...change };
    const after = library.flatMap((n) => (n.id !== id ? [n] : changed ? [changed] : []));
    const expected = runQuery(after, folders, query).map((n) =>
      toSummary(n, derivePreview(n.plainText)),
    );
    expect(relistOneNote(before, id, changed, folders, query)).toEqual(expected);
  });
});
