import { describe, expect, it, vi } from 'vitest';
import type { Folder } from '../storage';
import {
  COMMANDS,
  folderMenuItems,
  menuCommand,
  noteMenuItems,
  paletteCommands,
  runCommand,
  shortcutCommand,
} from './commands';
import type { CommandContext, NoteTarget } from './commands';
import { NATIVE_MENU_ACTIONS } from './nativeMenuActions';
import type { ShortcutCommand } from './shortcuts';
import { initialLibraryWindowState } from './useLibraryWindow';
import type { LibraryWindowActions, LibraryWindowState } from './useLibraryWindow';

function context(state: LibraryWindowState, native = false) {
  const actions = {
    setTrashed: vi.fn(async () => undefined),
    duplicateNote: vi.fn(async () => undefined),
    toggleSidebarPane: vi.fn(),
    deleteFolder: vi.fn(async () => undefined),
  } as unknown as LibraryWindowActions;
  const ctx: CommandContext = {
    state: () => state,
    actions,
    flows: {
      exportLibraryJson: vi.fn(),
      importLibraryJson: vi.fn(),
      importLegacy: vi.fn(),
      exportNoteHtmlById: vi.fn(),
    },
    run: vi.fn(),
    openDialog: vi.fn(),
    openPalette: vi.fn(),
    focusFind: vi.fn(),
    native: () => native,
  };
  return { ctx, actions };
}

const ready = (changes: Partial<LibraryWindowState> = {}): LibraryWindowState => ({
  ...initialLibraryWindowState(),
  status: 'ready',
  ...changes,
});
const note = (archived = false, trashed = false): NoteTarget => ({ id: 'a', archived, trashed });

describe('the command table', () => {
  it('gives every native menu item and every window shortcut exactly one command', () => {
    const menus = Object.values(COMMANDS).flatMap((c) => ('menu' in c ? [c.menu] : []));
    expect([...menus].sort()).toEqual([...NATIVE_MENU_ACTIONS].sort());
    for (const action of NATIVE_MENU_ACTIONS) expect(menuCommand(action)).toBeDefined();
    const shortcuts: ShortcutCommand[] = [
      'palette',
      'find',
      'toggle-sidebar',
      'toggle-note-list',
      'new-folder',
    ];
    expect(shortcuts.map(shortcutCommand)).toEqual([
      'commandPalette',
      'find',
      'toggleSidebar',
      'toggleNoteList',
      'newFolder',
    ]);
  });

  it('runs a note command on the selected note only once the library is open', () => {
    for (const state of [
      ready(),
      { ...initialLibraryWindowState(), selectedNoteId: 'a' },
    ] as LibraryWindowState[]) {
      const { ctx, actions } = context(state);
      runCommand(ctx, 'duplicateNote');
      runCommand(ctx, 'trashNote');
      expect(actions.duplicateNote).not.toHaveBeenCalled();
      expect(actions.setTrashed).not.toHaveBeenCalled();
    }
    const trashed = { id: 'a', trashedAt: 5, archivedAt: null };
    const { ctx, actions } = context(
      ready({
        selectedNoteId: 'a',
        summaries: [trashed as LibraryWindowState['summaries'][number]],
      }),
    );
    runCommand(ctx, 'trashNote');
    expect(actions.setTrashed).toHaveBeenCalledWith('a', false);
    // A note window only where the shell can open one.
    runCommand(ctx, 'openNoteWindow');
    expect(ctx.run).toHaveBeenCalledTimes(1);
  });
});

describe('palette commands', () => {
  const labels = (rows: { label: string }[]) => rows.map((r) => r.label);

  it('lists only the commands that need no note while none is selected', () => {
    const rows = paletteCommands(context(ready()).ctx, null);
    expect(labels(rows)).toEqual([
      'New Note',
      'Show/Hide Sidebar',
      'Show/Hide Note List',
      'Settings…',
      'Back to Note List',
    ]);
    expect(rows.at(-1)!.id).toMatch(/^go:/);
  });

  it.each([
    [note(false, true), 'Restore from Trash', 'Restore the open note', 'Archive Note'],
    [note(true, false), 'Delete Note', 'Move the open note to Trash', 'Unarchive Note'],
  ])('labels the note commands by the note state %o', (target, del, delHint, archive) => {
    const rows = paletteCommands(context(ready()).ctx, target);
    const byId = new Map(rows.map((r) => [r.id, r]));
    expect(byId.get('action:delete-note')).toMatchObject({ label: del, hint: delHint });
    expect(byId.get('action:archive-note')!.label).toBe(archive);
    // Note windows only where the shell can open them.
    expect(byId.has('action:open-note-window')).toBe(false);
    expect(paletteCommands(context(ready(), true).ctx, target).map((r) => r.id)).toEqual([
      'action:new-note',
      'action:move-note',
      'action:duplicate-note',
      'action:copy-note',
      'action:delete-note',
      'action:open-note-window',
      'action:archive-note',
      'action:export-note-html',
      'action:toggle-sidebar',
      'action:toggle-note-list',
      'action:settings',
      'go:back-to-list',
    ]);
  });
});

describe('context menus', () => {
  const shown = (items: ReturnType<typeof noteMenuItems>) =>
    items.map((i) => [i.label, !!i.danger, !!i.separatorBefore, !!i.disabled]);

  it.each([
    [false, false, 'Archive', 'Move to Trash', true],
    [true, true, 'Unarchive', 'Restore from Trash', false],
  ])('a note archived %s and trashed %s', (archivedAt, trashedAt, archive, trash, danger) => {
    const row = { id: 'a', archivedAt: archivedAt ? 1 : null, trashedAt: trashedAt ? 2 : null };
    const state = ready({ summaries: [row as LibraryWindowState['summaries'][number]] });
    expect(shown(noteMenuItems(context(state, true).ctx, state, 'a'))).toEqual([
      ['Open in new window', false, false, false],
      ['Duplicate', false, false, false],
      ['Move to…', false, false, false],
      [archive, false, false, false],
      [trash, danger, false, false],
      ['Export as HTML', false, true, false],
    ]);
    // Without the shell there is no note window to open.
    expect(noteMenuItems(context(state).ctx, state, 'a')[0]!.label).toBe('Duplicate');
  });

  it('keeps a protected folder from being renamed, moved or deleted', () => {
    const folder = (id: string, protectedRole: Folder['protectedRole']): Folder => ({
      id,
      name: id,
      parentId: null,
      siblingOrder: 0,
      createdAt: 1,
      updatedAt: 1,
      protectedRole,
    });
    const state = ready({ folders: [folder('inbox', 'inbox'), folder('work', null)] });
    const { ctx, actions } = context(state);
    expect(shown(folderMenuItems(ctx, state, 'inbox'))).toEqual([
      ['New subfolder', false, false, false],
      ['Rename', false, false, true],
      ['Move to…', false, false, true],
      ['Delete', true, true, true],
    ]);
    const work = folderMenuItems(ctx, state, 'work');
    expect(work.map((i) => i.disabled)).toEqual([undefined, false, false, false]);
    work[1]!.onClick();
    expect(ctx.openDialog).toHaveBeenCalledWith({
      kind: 'rename-folder',
      id: 'work',
      name: 'work',
    });
    work[3]!.onClick();
    expect(actions.deleteFolder).toHaveBeenCalledWith('work');
  });
});

describe('a library that cannot be written', () => {
  const readOnly = (changes: Partial<LibraryWindowState> = {}) =>
    ready({ readOnlyReason: 'the file "/d/vexalune.db" is read-only', ...changes });
  const writing = Object.entries(COMMANDS).flatMap(([id, c]) => ('writes' in c ? [id] : []));

  it('marks exactly the commands that change the library', () => {
    expect(writing.sort()).toEqual(
      [
        'archiveNote',
        'deleteFolder',
        'duplicateNote',
        'importLegacy',
        'importLibrary',
        'moveFolder',
        'moveNote',
        'newFolder',
        'newNote',
        'newSubfolder',
        'renameFolder',
        'trashNote',
      ].sort(),
    );
  });

  it('runs none of them from a menu, a key or a button, and still runs the rest', () => {
    const { ctx, actions } = context(readOnly({ selectedNoteId: 'a' }), true);
    for (const id of ['newNote', 'newFolder', 'importLibrary', 'importLegacy'] as const) {
      runCommand(ctx, id);
    }
    for (const id of ['duplicateNote', 'moveNote', 'archiveNote', 'trashNote'] as const) {
      runCommand(ctx, id);
    }
    expect(ctx.run).not.toHaveBeenCalled();
    expect(ctx.openDialog).not.toHaveBeenCalled();
    expect(ctx.flows.importLibraryJson).not.toHaveBeenCalled();
    expect(ctx.flows.importLegacy).not.toHaveBeenCalled();
    expect(actions.duplicateNote).not.toHaveBeenCalled();
    expect(actions.setTrashed).not.toHaveBeenCalled();
    runCommand(ctx, 'exportLibrary');
    runCommand(ctx, 'toggleSidebar');
    runCommand(ctx, 'settings');
    expect(ctx.run).toHaveBeenCalledTimes(1);
    expect(actions.toggleSidebarPane).toHaveBeenCalledTimes(1);
    expect(ctx.openDialog).toHaveBeenCalledWith({ kind: 'settings' });
  });

  it('leaves them out of the palette and shows them off in the context menus', () => {
    const state = readOnly();
    const { ctx } = context(state, true);
    expect(paletteCommands(ctx, note()).map((r) => r.id)).toEqual([
      'action:copy-note',
      'action:open-note-window',
      'action:export-note-html',
      'action:toggle-sidebar',
      'action:toggle-note-list',
      'action:settings',
      'go:back-to-list',
    ]);
    // The state shown wins over the state the context reads.
    expect(paletteCommands(context(ready()).ctx, null, state).map((r) => r.label)).not.toContain(
      'New Note',
    );
    expect(noteMenuItems(ctx, state, 'a').map((i) => [i.label, !!i.disabled])).toEqual([
      ['Open in new window', false],
      ['Duplicate', true],
      ['Move to…', true],
      ['Archive', true],
      ['Move to Trash', true],
      ['Export as HTML', false],
    ]);
    expect(folderMenuItems(ctx, state, 'work').map((i) => i.disabled)).toEqual([
      true,
      true,
      true,
      true,
    ]);
  });
});
