import { describe, expect, it, vi } from 'vitest';
import type { Folder } from '../../storage';
import { testFolder, testSummary } from '../../../test/testRecords';
import {
  buildPaletteRows,
  paletteRowTypeHint,
  plainOrderOf,
  rankAndCapPaletteRows,
  scorePaletteRow,
} from './commandPaletteLogic';
import type {
  CommandPaletteActions,
  PaletteCommand,
  PaletteRow,
  PaletteRowsInput,
} from './commandPaletteLogic';

const FOLDERS: Folder[] = [
  testFolder('inbox', 'Inbox', null, { protectedRole: 'inbox' }),
  testFolder('top-inbox', 'Inbox', null),
  testFolder('nested', 'Later', 'top-inbox'),
  testFolder('work', 'Work', null),
  testFolder('design', 'Design', 'work'),
];

function actions(): CommandPaletteActions {
  return { onGoToScope: vi.fn(), onGoToFolder: vi.fn(), onGoToNote: vi.fn() };
}

// The window's commands as it hands them over, for a window with no note selected.
const COMMANDS: PaletteCommand[] = [
  { id: 'action:new-note', label: 'New Note', hint: 'Create a note in the current folder' },
  { id: 'action:toggle-sidebar', label: 'Show/Hide Sidebar', hint: 'Folder tree pane' },
  { id: 'action:settings', label: 'Settings…', hint: 'Theme, text size, import & export' },
  { id: 'go:back-to-list', label: 'Back to Note List', hint: 'Clear note selection' },
].map((c) => ({ ...c, run: vi.fn() }));

function rows(extra: Partial<PaletteRowsInput> = {}): PaletteRow[] {
  return buildPaletteRows({
    mode: 'general',
    folders: FOLDERS,
    notes: [],
    commands: COMMANDS,
    actions: actions(),
    onClose: vi.fn(),
    ...extra,
  });
}

const ids = (list: PaletteRow[]) => list.map((r) => r.id);

describe('building the rows', () => {
  it('lists the commands it is given in their order, each under Actions or Go to', () => {
    const commands = rows().filter((r) => r.kind === 'action');
    expect(commands.map((r) => [r.label, r.hint, r.group])).toEqual([
      ['New Note', 'Create a note in the current folder', 'Actions'],
      ['Show/Hide Sidebar', 'Folder tree pane', 'Actions'],
      ['Settings…', 'Theme, text size, import & export', 'Actions'],
      ['Back to Note List', 'Clear note selection', 'Go to'],
    ]);
    // Only the general mode lists commands.
    for (const mode of ['notes', 'folders'] as const)
      expect(rows({ mode }).some((r) => r.kind === 'action')).toBe(false);
  });

  it('runs a command and then closes', () => {
    const onClose = vi.fn(() => expect(COMMANDS[2]!.run).toHaveBeenCalledOnce());
    rows({ onClose })
      .find((r) => r.id === 'action:settings')!
      .run();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('gives each mode its rows: scopes, folders by path without the Inbox folder, notes', () => {
    const notes = [testSummary('n1', '  Plan  ', 'design'), testSummary('n2', '   ', 'gone')];
    expect(ids(rows({ mode: 'folders', notes }))).toEqual([
      'scope:all',
      'scope:inbox',
      'scope:archive',
      'scope:trash',
      'folder:top-inbox',
      'folder:nested',
      'folder:work',
      'folder:design',
    ]);
    const noteRows = rows({ mode: 'notes', notes });
    expect(noteRows.map((r) => [r.id, r.label, r.hint, r.group])).toEqual([
      ['note:n1', 'Plan', 'Work / Design', 'Notes'],
      ['note:n2', 'Untitled', undefined, 'Notes'],
    ]);
    // Notes not yet loaded give no rows.
    expect(rows({ mode: 'notes', notes: null })).toEqual([]);
  });

  it('runs the callback and then closes', () => {
    const a = actions();
    const onClose = vi.fn(() => expect(a.onGoToFolder).toHaveBeenCalledWith('design'));
    rows({ actions: a, onClose })
      .find((r) => r.id === 'folder:design')!
      .run();
    expect(onClose).toHaveBeenCalledOnce();
    rows({ actions: a, onClose })
      .find((r) => r.id === 'scope:trash')!
      .run();
    expect(a.onGoToScope).toHaveBeenCalledWith({ kind: 'trash' });
  });

  it('builds the note rows once per list, and again for a new list, folder tree or target', () => {
    const notes = [testSummary('n1', 'Plan', 'design')];
    const a = actions();
    const onClose = vi.fn();
    const first = rows({ mode: 'notes', notes, actions: a, onClose });
    expect(rows({ mode: 'general', notes, actions: a, onClose }).at(-1)).toBe(first[0]);

    // Another window renamed the note and the folder: a new list and a new tree.
    const renamed = [testSummary('n1', 'Plan B', 'design')];
    expect(rows({ mode: 'notes', notes: renamed, actions: a, onClose })[0]!.label).toBe('Plan B');
    const folders = FOLDERS.map((f) => (f.id === 'design' ? { ...f, name: 'Sketches' } : f));
    const moved = rows({ mode: 'notes', notes, folders, actions: a, onClose })[0]!;
    expect([moved.label, moved.hint]).toEqual(['Plan', 'Work / Sketches']);
    expect(rankAndCapPaletteRows([moved], 'sketch').map((r) => r.id)).toEqual(['note:n1']);
    expect(rankAndCapPaletteRows(first, 'sketch')).toEqual([]);

    // A new set of callbacks: the rows lead to it.
    const b = actions();
    const closeB = vi.fn();
    rows({ mode: 'notes', notes, actions: b, onClose: closeB })[0]!.run();
    expect(b.onGoToNote).toHaveBeenCalledWith('n1');
    expect(closeB).toHaveBeenCalledOnce();
    expect(a.onGoToNote).not.toHaveBeenCalled();
  });

  it('shows the kind and the hint on the right', () => {
    const byId = new Map(rows().map((r) => [r.id, r]));
    expect(paletteRowTypeHint(byId.get('folder:design')!)).toBe('Folder · Work / Design');
    expect(paletteRowTypeHint(byId.get('folder:work')!)).toBe('Folder');
    expect(paletteRowTypeHint(byId.get('scope:all')!)).toBe('Library · Smart folder');
    expect(paletteRowTypeHint(byId.get('action:new-note')!)).toBe(
      'Action · Create a note in the current folder',
    );
    expect(paletteRowTypeHint({ kind: 'note' })).toBe('Note');
  });
});

describe('scoring', () => {
  it.each([
    ['', 'anything', '', 'action', 0],
    ['', 'anything', '', 'note', 1],
    ['inbox', 'inbox', 'smart folder', 'scope', 100],
    ['inbox', 'plan', 'inbox', 'note', 90],
    ['inbox', 'inbox ideas', '', 'note', 60],
    ['inbox', 'plan', 'inbox / later', 'note', 50],
    ['box', 'inbox', '', 'note', 20],
    ['box', 'plan', 'inbox', 'note', 20],
    // A query across the label's end and the hint's start matches neither.
    ['plan inbox', 'plan', 'inbox', 'note', -1],
  ] as const)('query %j on label %j, hint %j (%s) scores %d', (q, label, hint, kind, score) => {
    expect(scorePaletteRow(label, hint, kind, q)).toBe(score);
  });
});

describe('ranking and capping', () => {
  const notes = [
    testSummary('n-begins', 'Inbox zero', 'work'),
    testSummary('n-in-top', 'Alpha', 'top-inbox'),
    testSummary('n-nested', 'Beta', 'nested'),
    testSummary('n-sub', 'Sandbox', 'work'),
  ];

  it('orders by score: the Inbox scope, notes of a folder named so, titles, nested paths', () => {
    const ranked = rankAndCapPaletteRows(rows({ notes }), 'inbox');
    expect(ids(ranked)).toEqual([
      // 100: the scope's and the top-level folder's labels equal the query; same label, building order.
      'scope:inbox',
      'folder:top-inbox',
      // 90: hint equals the query.
      'note:n-in-top',
      // 60: label begins with it.
      'note:n-begins',
      // 50: hint begins with it (the nested folder, then its note, by label).
      'note:n-nested',
      'folder:nested',
    ]);
  });

  it('puts the scopes by label when matched through their hint', () => {
    expect(ids(rankAndCapPaletteRows(rows(), '  SMART '))).toEqual([
      'scope:all',
      'scope:archive',
      'scope:inbox',
      'scope:trash',
    ]);
  });

  it('breaks ties: another kind before a command, then labels, then building order', () => {
    const list = rows({
      notes: [
        testSummary('twin-b', 'Settings…', 'work'),
        testSummary('twin-a', 'Settings…', 'work'),
      ],
    });
    expect(ids(rankAndCapPaletteRows(list, 'settings…'))).toEqual([
      'note:twin-b',
      'note:twin-a',
      'action:settings',
    ]);
  });

  it('with an empty or blank query lists every other row by label before any command', () => {
    for (const query of ['', '   ']) {
      const ranked = rankAndCapPaletteRows(rows({ notes }), query);
      const firstCommand = ranked.findIndex((r) => r.kind === 'action');
      expect(ranked.slice(firstCommand).every((r) => r.kind === 'action')).toBe(true);
      const labels = ranked.slice(0, firstCommand).map((r) => r.label);
      expect(labels).toEqual([...labels].sort((a, b) => a.localeCompare(b)));
      expect(ranked).toHaveLength(rows({ notes }).length);
    }
  });

  it('keeps the best rows up to the limit, the same as a full sort would', () => {
    const many = Array.from({ length: 300 }, (_, i) =>
      testSummary(`n${i}`, `Note ${(i * 7919) % 300}`, i % 2 ? 'work' : 'design'),
    );
    const list = rows({ notes: many });
    const capped = rankAndCapPaletteRows(list, 'note 1');
    const full = rankAndCapPaletteRows(list, 'note 1', list.length);
    expect(capped).toHaveLength(50);
    expect(ids(capped)).toEqual(ids(full).slice(0, 50));
    // Listed in descending label order, every row is a new best as it comes.
    const descending = rows({
      notes: Array.from({ length: 300 }, (_, i) => testSummary(`d${i}`, `Note ${299 - i}`, 'work')),
    });
    expect(ids(rankAndCapPaletteRows(descending, 'note'))).toEqual(
      ids(rankAndCapPaletteRows(descending, 'note', descending.length)).slice(0, 50),
    );
    expect(rankAndCapPaletteRows(descending, 'note', 3).map((r) => r.label)).toEqual([
      'Note 0',
      'Note 1',
      'Note 10',
    ]);
    // Labels in the locale's order, mixed case, digits and spaces included.
    const mixed = ['note 2', 'Note 10', 'NOTE 1', 'note', 'Note  3', 'note a', 'Note B', 'noteb'];
    const labelled = rows({
      mode: 'notes',
      notes: mixed.map((t, i) => testSummary(`m${i}`, t, 'work')),
    });
    expect(rankAndCapPaletteRows(labelled, 'note').map((r) => r.label)).toEqual(
      [...mixed].sort(new Intl.Collator().compare),
    );
    // With 50 or more other rows, an empty query shows no command at all.
    expect(rankAndCapPaletteRows(list, '').some((r) => r.kind === 'action')).toBe(false);
  });

  it('lower-cases without any other folding', () => {
    const list = rows({ notes: [testSummary('accent', 'Café', 'work')] });
    expect(ids(rankAndCapPaletteRows(list, 'CAFÉ'))).toEqual(['note:accent']);
    expect(rankAndCapPaletteRows(list, 'cafe')).toEqual([]);
  });
});

describe('comparing plain labels without the collator', () => {
  const codeUnit = (a: string, b: string) => (a === b ? 0 : a < b ? -1 : 1);
  it.each([
    ['en-US', new Intl.Collator('en-US').compare, 'lower-case'],
    ['en-US-u-va-posix', codeUnit, 'code-unit'],
    // The POSIX order claimed by a locale whose collator does not follow it.
    ['en-US-u-va-posix', new Intl.Collator('en-US').compare, null],
    ['da', new Intl.Collator('da').compare, null],
    ['en-US', codeUnit, null],
  ] as const)('locale %s gives %s', (locale, compare, order) => {
    expect(plainOrderOf(compare, locale)).toBe(order);
  });
});
