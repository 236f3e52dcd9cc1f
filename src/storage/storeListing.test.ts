import { describe, expect, it } from 'vitest';
import { testFolder, testNote } from '../../test/testRecords';
import type { NoteQuery } from '../domain/types';
import {
  relistInStore,
  storeListsNote,
  storeOrder,
  storePreview,
  storeSummary,
} from './storeListing';

// The rows of the native store's own tables (listing and plain text tests):
// the interface must answer as the store does.
describe('the native store listing rules', () => {
  it('previews plain text as the store does', () => {
    const line160 = 'x'.repeat(160);
    const cases: Array<[string, string]> = [
      ['a\nb', 'a b'],
      ['  lead \t\n trail  ', 'lead trail'],
      [line160, line160],
      [`${line160}y`, `${'x'.repeat(159)}\u2026`],
      ['\u00e9'.repeat(200), `${'\u00e9'.repeat(159)}\u2026`],
      [`${'a'.repeat(159)}\u{1F600}`, `${'a'.repeat(159)}\u{1F600}`],
      [`${'a'.repeat(160)}\u{1F600}`, `${'a'.repeat(159)}\u2026`],
      // The 159th character is a space: kept before the ellipsis.
      [`${'a'.repeat(158)} b${'c'.repeat(10)}`, `${'a'.repeat(158)} \u2026`],
      // The store's white space, not JavaScript's: U+0085 is, U+FEFF is not.
      ['a\u0085\u3000b\ufeffc', 'a b\ufeffc'],
      ['', ''],
    ];
    for (const [input, expected] of cases) expect(storePreview(input), input).toBe(expected);
  });

  it('matches a search as the store does', () => {
    const notes = [
      ['n1', 'project plan', ''],
      ['n2', 'other', 'a PLANNING session'],
      ['n3', 'Pla n', ''],
      ['n4', '\u039f\u0394\u039f\u03a3', ''],
      ['n5', '\u0130stanbul', ''],
      ['n6', 'title', 'line one'],
      ['n7', 'Stra\u00dfe', ''],
    ].map(([id, title, plainText]) => ({ ...testNote(id!, title!, 'x'), plainText: plainText! }));
    const cases: Array<[string, string]> = [
      ['  Plan ', 'n1 n2'],
      ['pla', 'n1 n2 n3'],
      // The title's last sigma lower-cases to the final form.
      ['\u03bf\u03b4\u03bf\u03c2', 'n4'],
      ['\u03bf\u03b4\u03bf\u03c3', ''],
      ['\u039f\u0394\u039f\u03a3', 'n4'],
      ['i\u0307stanbul', 'n5'],
      ['istanbul', ''],
      ['title\nline', 'n6'],
      ['STRASSE', ''],
      ['STRA\u00dfE', 'n7'],
      // Blank: no filter.
      [' \u3000', 'n1 n2 n3 n4 n5 n6 n7'],
    ];
    for (const [search, expected] of cases) {
      const query: NoteQuery = {
        scope: { kind: 'all' },
        search,
        sort: { key: 'title', direction: 'asc' },
      };
      const ids = notes.filter((n) => storeListsNote(n, query, [])).map((n) => n.id);
      expect(ids.join(' '), search).toBe(expected);
    }
  });

  it('tells scopes as the store does, a search of all notes widening them', () => {
    const folders = [
      testFolder('inbox', 'Inbox', null, { protectedRole: 'inbox' }),
      testFolder('f1', 'F1'),
      testFolder('f2', 'F2', 'f1'),
    ];
    const at = (
      folderId: string,
      state: 'active' | 'archived' | 'trashed' | 'both' = 'active',
    ) => ({
      ...testNote('n', 'n', folderId),
      archivedAt: state === 'archived' || state === 'both' ? 5 : null,
      trashedAt: state === 'trashed' || state === 'both' ? 6 : null,
    });
    const sort = { key: 'updatedAt', direction: 'desc' } as const;
    const cases: Array<[string, ReturnType<typeof at>, NoteQuery, boolean]> = [
      ['inbox note in the Inbox', at('inbox'), { scope: { kind: 'inbox' }, sort }, true],
      ['folder note in the Inbox', at('f1'), { scope: { kind: 'inbox' }, sort }, false],
      [
        'child note in its parent',
        at('f2'),
        { scope: { kind: 'folder', folderId: 'f1' }, sort },
        true,
      ],
      [
        'parent note in the child',
        at('f1'),
        { scope: { kind: 'folder', folderId: 'f2' }, sort },
        false,
      ],
      ['archived in All Notes', at('f1', 'archived'), { scope: { kind: 'all' }, sort }, false],
      ['archived in the Archive', at('f1', 'archived'), { scope: { kind: 'archive' }, sort }, true],
      ['both in the Archive', at('f1', 'both'), { scope: { kind: 'archive' }, sort }, false],
      ['both in the Trash', at('f1', 'both'), { scope: { kind: 'trash' }, sort }, true],
      [
        'folder note, all notes searched from the Inbox',
        at('f1'),
        { scope: { kind: 'inbox' }, sort, search: 'n', searchScope: 'all' },
        true,
      ],
      [
        'archived, all notes searched from the Inbox',
        at('inbox', 'archived'),
        { scope: { kind: 'inbox' }, sort, search: '', searchScope: 'all' },
        false,
      ],
    ];
    for (const [name, note, query, listed] of cases) {
      expect(storeListsNote(note, query, folders), name).toBe(listed);
    }
  });

  it('orders as the store does, and places one changed row where a fresh sort would', () => {
    const rows = [
      ['id1', 'Banana', 10],
      ['id2', 'apple', 10],
      ['id3', 'zebra', 30],
      ['id4', '\u00e4pfel', 20],
      ['id5', 'APPLE', 10],
      ['id0', 'apple', 10],
    ].map(([id, title, updatedAt]) =>
      storeSummary(testNote(id as string, title as string, 'x', updatedAt as number)),
    );
    const cases: Array<[NoteQuery['sort'], string]> = [
      // Lower-cased byte order; equal titles by update time, then id.
      [{ key: 'title', direction: 'asc' }, 'id0 id2 id5 id1 id3 id4'],
      [{ key: 'title', direction: 'desc' }, 'id4 id3 id1 id5 id2 id0'],
      [{ key: 'updatedAt', direction: 'desc' }, 'id3 id4 id5 id2 id1 id0'],
      [{ key: 'updatedAt', direction: 'asc' }, 'id0 id1 id2 id5 id4 id3'],
    ];
    for (const [sort, expected] of cases) {
      const sorted = [...rows].sort(storeOrder(sort)!);
      expect(sorted.map((r) => r.id).join(' '), JSON.stringify(sort)).toBe(expected);
      const query: NoteQuery = { scope: { kind: 'all' }, sort };
      // Each row taken out and placed again lands where it was.
      for (const row of rows) {
        const changed = testNote(row.id, row.title, 'x', row.updatedAt);
        const relisted = relistInStore(sorted, [{ id: row.id, note: changed }], [], query);
        expect(relisted?.map((r) => r.id).join(' '), row.id).toBe(expected);
      }
    }
    expect(storeOrder({ key: 'createdAt' as 'title', direction: 'asc' })).toBeNull();
  });
});
