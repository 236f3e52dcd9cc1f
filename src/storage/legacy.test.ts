import { describe, expect, it } from 'vitest';
import { LEGACY_INBOX_FOLDER_ID, migrateLegacyState } from './legacy';

const NOW = 1_700_000_000_000;
const run = (state: unknown) => migrateLegacyState(JSON.stringify(state), NOW);

describe('migrateLegacyState', () => {
  it.each<[string, string]>([
    ['not json', 'Legacy data is not valid JSON'],
    ['null', 'Legacy data is not an object'],
    ['42', 'Legacy data is not an object'],
    ['"text"', 'Legacy data is not an object'],
    ['true', 'Legacy data is not an object'],
  ])('refuses %j', (raw, message) => {
    expect(() => migrateLegacyState(raw, NOW)).toThrow(message);
  });

  it.each(['{}', '[]', '{"folders": 3, "notes": "x"}'])(
    'converts %j to an empty library without warnings',
    (raw) => {
      const { library, warnings } = migrateLegacyState(raw, NOW);
      expect(warnings).toEqual([]);
      expect(library).toEqual({
        schemaVersion: 1,
        contentVersion: 1,
        exportedAt: NOW,
        app: { name: 'Vexalune', version: 'legacy-migration' },
        folders: [],
        notes: [],
        attachments: [],
        noteAttachments: [],
      });
    },
  );

  it('converts folders, keeping order and repairing parents and names', () => {
    const { library, warnings } = run({
      folders: [
        { id: 'all', name: 'All' },
        { id: 'w', name: 'Work', parent: null, open: true },
        { id: 'x', name: '', parent: 'w' },
        { id: 'y', name: 'Lost', parent: 'gone' },
        { id: 'z', name: 'Boxed', parent: 'inbox' },
        null,
      ],
    });
    expect(library.folders.map((f) => [f.id, f.parentId, f.name, f.siblingOrder])).toEqual([
      ['w', null, 'Work', 0],
      ['x', 'w', 'Untitled folder', 1],
      ['y', null, 'Lost', 2],
      ['z', null, 'Boxed', 3],
    ]);
    expect(
      library.folders.every(
        (f) => f.createdAt === NOW && f.updatedAt === NOW && f.protectedRole === null,
      ),
    ).toBe(true);
    expect(warnings).toEqual([
      'Folder "Lost" had parent "gone"; imported at top level',
      'Folder "Boxed" had parent "inbox"; imported at top level',
    ]);
  });

  it('files notes, archives and warns as the prototype meant', () => {
    const { library, warnings } = run({
      folders: [{ id: 'w', name: 'Work', parent: null }],
      notes: [
        { id: 'a', folder: 'w', title: 'In work', date: 111, body: '<p>Hello <b>there</b></p>' },
        { id: 'b', folder: 'inbox', title: 'Inboxed', date: 222, body: '' },
        { id: 'c', folder: 'archive', title: 'Old', date: 333 },
        { id: 'd', folder: 'nowhere', title: '', body: '<p>x<script>1</script></p>' },
        { id: 'a', folder: 'w', title: 'Second a' },
        { id: 7, folder: 'w', title: 'Numeric id' },
        null,
      ],
    });
    expect(
      library.notes.map((n) => [
        n.id,
        n.folderId,
        n.title,
        n.createdAt,
        n.updatedAt,
        n.archivedAt,
        n.plainText,
      ]),
    ).toEqual([
      ['a', 'w', 'In work', 111, 111, null, 'Hello there'],
      ['b', LEGACY_INBOX_FOLDER_ID, 'Inboxed', 222, 222, null, ''],
      ['c', LEGACY_INBOX_FOLDER_ID, 'Old', 333, 333, 333, ''],
      ['d', LEGACY_INBOX_FOLDER_ID, '', NOW, NOW, null, 'x'],
    ]);
    expect(library.notes[1]!.content).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
    expect(
      library.notes.every(
        (n) => n.revision === 1 && n.contentVersion === 1 && n.trashedAt === null,
      ),
    ).toBe(true);
    expect(warnings).toEqual([
      'Note "d": Removed <script> during import',
      'Note "d" referenced unknown folder "nowhere"; moved to Inbox',
      'Skipped duplicate legacy note id "a"',
      'Skipped a legacy note without an id',
      'Skipped a legacy note without an id',
    ]);
  });

  it('coerces values of the wrong type with a warning instead of storing them', () => {
    const { library, warnings } = run({
      folders: [
        { id: 5, name: 'Numeric' },
        { id: 'f', name: { evil: true } },
        { id: 'f', name: 'Duplicate' },
        { id: '', name: 'Blank id' },
      ],
      notes: [{ id: 'n', folder: 'f', title: ['t'], body: 42, date: 'yesterday' }],
    });
    // Any string is an id: a repeated one is the import's to refuse.
    expect(library.folders).toEqual([
      {
        id: 'f',
        parentId: null,
        name: 'Untitled folder',
        siblingOrder: 0,
        createdAt: NOW,
        updatedAt: NOW,
        protectedRole: null,
      },
      {
        id: 'f',
        parentId: null,
        name: 'Duplicate',
        siblingOrder: 1,
        createdAt: NOW,
        updatedAt: NOW,
        protectedRole: null,
      },
      {
        id: '',
        parentId: null,
        name: 'Blank id',
        siblingOrder: 2,
        createdAt: NOW,
        updatedAt: NOW,
        protectedRole: null,
      },
    ]);
    expect(library.notes.map((n) => [n.title, n.folderId, n.createdAt, n.plainText])).toEqual([
      ['', 'f', NOW, ''],
    ]);
    expect(typeof library.notes[0]!.title).toBe('string');
    expect(warnings).toEqual([
      'Skipped a legacy folder without an id',
      'Folder "f" had a name that is not text; named "Untitled folder"',
      'Note "n" had a title that is not text; imported untitled',
      'Note "n" had a body that is not text; imported empty',
    ]);
  });

  it('gives whole-number times even for fractional dates', () => {
    const { library } = run({
      notes: [{ id: 'n', folder: 'inbox', title: 't', date: 1.5e12 + 0.25 }],
    });
    expect(Number.isInteger(library.notes[0]!.createdAt)).toBe(true);
  });
});
