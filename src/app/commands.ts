import type { Id } from '../storage';
import type { MenuItem } from '../features/dialogs/ContextMenu';
import type { PaletteCommand, PaletteMode } from '../features/ui/commandPaletteLogic';
import { openNoteInNewWindow } from '../platform/windows';
import { copyNoteText } from './libraryFlows';
import type { LibraryFlows } from './libraryFlows';
import type { NativeMenuAction } from './nativeMenuActions';
import { noteDeleteMenuLabel, paletteDeleteActionLabel } from './noteMenuCommandState';
import { noteFlags } from './noteSelection';
import type { ShortcutCommand } from './shortcuts';
import type { LibraryWindowActions, LibraryWindowState } from './useLibraryWindow';
import type { DialogState } from './WindowDialogs';

/** What the commands of a library window read and drive. */
export interface CommandContext {
  /** The window's state when the command runs. */
  state(): LibraryWindowState;
  actions: LibraryWindowActions;
  flows: LibraryFlows;
  /** Starts an operation; its failure is reported in the window. */
  run(operation: Promise<unknown>): void;
  openDialog(dialog: DialogState): void;
  openPalette(mode: PaletteMode): void;
  focusFind(): void;
  native(): boolean;
}

/** The note a command acts on and where it lies. */
export interface NoteTarget {
  id: Id;
  archived: boolean;
  trashed: boolean;
}

export interface FolderTarget {
  id: Id;
  name: string;
  /** A protected folder is neither renamed, moved nor deleted. */
  locked: boolean;
}

type Text<T> = string | ((target: T) => string);

interface CommandOf<On, T> {
  on: On;
  /** The native menu item that runs it (on the selected note for a note command). */
  menu?: NativeMenuAction;
  shortcut?: ShortcutCommand;
  /** The title in a context menu, and in the menu bar's report where it changes. */
  label?: Text<T>;
  danger?: (target: T) => boolean;
  separatorBefore?: boolean;
  palette?: { id: string; label: Text<T>; hint: Text<T> };
  /** Whether the window offers it at all. */
  available?: (ctx: CommandContext) => boolean;
  /** Shown but not to be chosen. */
  disabled?: (target: T) => boolean;
  /** It changes the library: off while the library cannot be written. */
  writes?: true;
  run(ctx: CommandContext, target: T): void;
}

type Command =
  CommandOf<'window', void> | CommandOf<'note', NoteTarget> | CommandOf<'folder', FolderTarget>;

const setTextSize = (ctx: CommandContext, textSize: 'small' | 'medium' | 'large') =>
  ctx.actions.setAppearance({ theme: ctx.state().theme, textSize });

/** Every command of a library window, each defined once; the surfaces below read it. */
export const COMMANDS = {
  newNote: {
    on: 'window',
    writes: true,
    menu: 'new_note',
    palette: {
      id: 'action:new-note',
      label: 'New Note',
      hint: 'Create a note in the current folder',
    },
    run: (ctx) => ctx.run(ctx.actions.createNote()),
  },
  settings: {
    on: 'window',
    menu: 'settings',
    palette: {
      id: 'action:settings',
      label: 'Settings…',
      hint: 'Theme, text size, import & export',
    },
    run: (ctx) => ctx.openDialog({ kind: 'settings' }),
  },
  newFolder: {
    on: 'window',
    writes: true,
    menu: 'new_folder',
    shortcut: 'new-folder',
    run: (ctx) => ctx.openDialog({ kind: 'new-folder', parentId: null }),
  },
  importLibrary: {
    on: 'window',
    writes: true,
    menu: 'import_library',
    run: (ctx) => ctx.run(ctx.flows.importLibraryJson()),
  },
  exportLibrary: {
    on: 'window',
    menu: 'export_library',
    run: (ctx) => ctx.run(ctx.flows.exportLibraryJson()),
  },
  importLegacy: { on: 'window', writes: true, run: (ctx) => ctx.run(ctx.flows.importLegacy()) },
  find: { on: 'window', menu: 'find', shortcut: 'find', run: (ctx) => ctx.focusFind() },
  toggleSidebar: {
    on: 'window',
    menu: 'toggle_sidebar',
    shortcut: 'toggle-sidebar',
    palette: { id: 'action:toggle-sidebar', label: 'Show/Hide Sidebar', hint: 'Folder tree pane' },
    run: (ctx) => ctx.actions.toggleSidebarPane(),
  },
  toggleNoteList: {
    on: 'window',
    menu: 'toggle_note_list',
    shortcut: 'toggle-note-list',
    palette: { id: 'action:toggle-note-list', label: 'Show/Hide Note List', hint: 'Middle pane' },
    run: (ctx) => ctx.actions.toggleNoteListPane(),
  },
  textSizeSmall: { on: 'window', menu: 'text_size_small', run: (ctx) => setTextSize(ctx, 'small') },
  textSizeMedium: {
    on: 'window',
    menu: 'text_size_medium',
    run: (ctx) => setTextSize(ctx, 'medium'),
  },
  textSizeLarge: { on: 'window', menu: 'text_size_large', run: (ctx) => setTextSize(ctx, 'large') },
  openNoteWindow: {
    on: 'note',
    menu: 'note_open_window',
    label: 'Open in new window',
    palette: {
      id: 'action:open-note-window',
      label: 'Open in New Window',
      hint: 'Detached note window',
    },
    available: (ctx) => ctx.native(),
    run: (ctx, note) => ctx.run(openNoteInNewWindow(note.id)),
  },
  duplicateNote: {
    on: 'note',
    writes: true,
    menu: 'note_duplicate',
    label: 'Duplicate',
    palette: {
      id: 'action:duplicate-note',
      label: 'Duplicate Note',
      hint: 'Duplicate the open note',
    },
    run: (ctx, note) => ctx.run(ctx.actions.duplicateNote(note.id)),
  },
  moveNote: {
    on: 'note',
    writes: true,
    menu: 'note_move',
    label: 'Move to…',
    palette: { id: 'action:move-note', label: 'Move Note to…', hint: 'Move the open note' },
    run: (ctx, note) => ctx.openDialog({ kind: 'move-note', id: note.id }),
  },
  copyNote: {
    on: 'note',
    menu: 'note_copy',
    palette: {
      id: 'action:copy-note',
      label: 'Copy Note',
      hint: 'Copy note text to the clipboard',
    },
    // The open note's live draft, whichever note the menu names.
    run: (ctx) => ctx.run(copyNoteText(ctx.state(), ctx.actions)),
  },
  archiveNote: {
    on: 'note',
    writes: true,
    menu: 'note_archive',
    label: (note) => (note.archived ? 'Unarchive' : 'Archive'),
    palette: {
      id: 'action:archive-note',
      label: (note) => (note.archived ? 'Unarchive Note' : 'Archive Note'),
      hint: (note) => (note.archived ? 'Return to active notes' : 'Move to Archive'),
    },
    run: (ctx, note) => ctx.run(ctx.actions.setArchived(note.id, !note.archived)),
  },
  trashNote: {
    on: 'note',
    writes: true,
    menu: 'note_delete',
    label: (note) => noteDeleteMenuLabel(note.trashed),
    danger: (note) => !note.trashed,
    palette: {
      id: 'action:delete-note',
      label: (note) => paletteDeleteActionLabel(note.trashed),
      hint: (note) => (note.trashed ? 'Restore the open note' : 'Move the open note to Trash'),
    },
    run: (ctx, note) => ctx.run(ctx.actions.setTrashed(note.id, !note.trashed)),
  },
  exportNoteHtml: {
    on: 'note',
    menu: 'note_export_html',
    label: 'Export as HTML',
    separatorBefore: true,
    palette: {
      id: 'action:export-note-html',
      label: 'Export as HTML',
      hint: 'Save the open note as a web page',
    },
    run: (ctx, note) => ctx.run(ctx.flows.exportNoteHtmlById(note.id)),
  },
  commandPalette: {
    on: 'window',
    menu: 'command_palette',
    shortcut: 'palette',
    run: (ctx) => ctx.openPalette('general'),
  },
  goToNote: { on: 'window', menu: 'go_to_note', run: (ctx) => ctx.openPalette('notes') },
  goToFolder: { on: 'window', menu: 'go_to_folder', run: (ctx) => ctx.openPalette('folders') },
  backToNoteList: {
    on: 'window',
    menu: 'back_to_note_list',
    palette: { id: 'go:back-to-list', label: 'Back to Note List', hint: 'Clear note selection' },
    run: (ctx) => ctx.run(ctx.actions.backToNoteList()),
  },
  keyboardShortcuts: {
    on: 'window',
    menu: 'keyboard_shortcuts',
    run: (ctx) => ctx.openDialog({ kind: 'shortcuts' }),
  },
  newSubfolder: {
    on: 'folder',
    writes: true,
    label: 'New subfolder',
    run: (ctx, folder) => ctx.openDialog({ kind: 'new-folder', parentId: folder.id }),
  },
  renameFolder: {
    on: 'folder',
    writes: true,
    label: 'Rename',
    disabled: (folder) => folder.locked,
    run: (ctx, folder) =>
      ctx.openDialog({ kind: 'rename-folder', id: folder.id, name: folder.name }),
  },
  moveFolder: {
    on: 'folder',
    writes: true,
    label: 'Move to…',
    disabled: (folder) => folder.locked,
    run: (ctx, folder) => ctx.openDialog({ kind: 'move-folder', id: folder.id }),
  },
  deleteFolder: {
    on: 'folder',
    writes: true,
    label: 'Delete',
    disabled: (folder) => folder.locked,
    danger: () => true,
    separatorBefore: true,
    run: (ctx, folder) => ctx.run(ctx.actions.deleteFolder(folder.id)),
  },
} satisfies Record<string, Command>;

export type CommandId = keyof typeof COMMANDS;
type CommandsOn<On> = {
  [K in CommandId]: (typeof COMMANDS)[K]['on'] extends On ? K : never;
}[CommandId];
export type WindowCommandId = CommandsOn<'window'>;
export type NoteCommandId = CommandsOn<'note'>;
export type FolderCommandId = CommandsOn<'folder'>;

const command = (id: CommandId): Command => COMMANDS[id];

/** The palette's commands, in its order. */
export const PALETTE_COMMANDS: readonly (WindowCommandId | NoteCommandId)[] = [
  'newNote',
  'moveNote',
  'duplicateNote',
  'copyNote',
  'trashNote',
  'openNoteWindow',
  'archiveNote',
  'exportNoteHtml',
  'toggleSidebar',
  'toggleNoteList',
  'settings',
  'backToNoteList',
];

/** A note row's context menu, in its order. */
export const NOTE_CONTEXT_MENU: readonly NoteCommandId[] = [
  'openNoteWindow',
  'duplicateNote',
  'moveNote',
  'archiveNote',
  'trashNote',
  'exportNoteHtml',
];

/** A folder row's context menu, in its order. */
export const FOLDER_CONTEXT_MENU: readonly FolderCommandId[] = [
  'newSubfolder',
  'renameFolder',
  'moveFolder',
  'deleteFolder',
];

const textOf = <T>(text: Text<T>, target: T) => (typeof text === 'string' ? text : text(target));
const offered = (ctx: CommandContext, c: Command) => c.available?.(ctx) ?? true;
const allowed = (state: Pick<LibraryWindowState, 'readOnlyReason'>, c: { writes?: true }) =>
  !c.writes || state.readOnlyReason === null;

/**
 * Whether the command can be chosen for the library as it is: one that
 * changes the library is off while it cannot be written. Every surface
 * (menus, palette, keys, buttons, drags) reads this.
 */
export function commandEnabled(state: Pick<LibraryWindowState, 'readOnlyReason'>, id: CommandId) {
  return allowed(state, command(id));
}

/** The note with its flags as the window lists it. */
export function noteTarget(
  state: Pick<LibraryWindowState, 'summaries' | 'currentNote'>,
  noteId: Id,
): NoteTarget {
  return { id: noteId, ...noteFlags(noteId, state.summaries, state.currentNote) };
}

export function folderTarget(state: LibraryWindowState, folderId: Id): FolderTarget {
  const folder = state.folders.find((f) => f.id === folderId);
  return {
    id: folderId,
    name: folder?.name ?? '',
    locked: folder ? folder.protectedRole !== null : false,
  };
}

/** The selected note, once the library is open and a note is selected. */
function selectedTarget(state: LibraryWindowState): NoteTarget | null {
  const id = state.selectedNoteId;
  return state.status === 'ready' && id ? noteTarget(state, id) : null;
}

/** Runs a window command, or a note command on the selected note (none selected: nothing). */
export function runCommand(ctx: CommandContext, id: WindowCommandId | NoteCommandId): void {
  const c = command(id);
  if (!allowed(ctx.state(), c)) return;
  if (c.on === 'window') return c.run(ctx);
  if (c.on !== 'note' || !offered(ctx, c)) return;
  const target = selectedTarget(ctx.state());
  if (target) c.run(ctx, target);
}

const byMenu = new Map<string, WindowCommandId | NoteCommandId>();
const byShortcut = new Map<ShortcutCommand, WindowCommandId>();
for (const [id, c] of Object.entries(COMMANDS) as [CommandId, Command][]) {
  if (c.on === 'folder') continue;
  if (c.menu) byMenu.set(c.menu, id as WindowCommandId | NoteCommandId);
  if (c.shortcut && c.on === 'window') byShortcut.set(c.shortcut, id as WindowCommandId);
}

/** The command a native menu item runs. */
export function menuCommand(action: NativeMenuAction): WindowCommandId | NoteCommandId | undefined {
  return byMenu.get(action);
}

/** The command a window shortcut runs. */
export function shortcutCommand(shortcut: ShortcutCommand): WindowCommandId | undefined {
  return byShortcut.get(shortcut);
}

function paletteRow<T>(c: CommandOf<unknown, T>, target: T, run: () => void): PaletteCommand[] {
  if (!c.palette) return [];
  const { id, label, hint } = c.palette;
  return [{ id, label: textOf(label, target), hint: textOf(hint, target), run }];
}

/**
 * The palette's command rows for the state shown; note commands need a
 * selected note, and those that write a library that can be written.
 */
export function paletteCommands(
  ctx: CommandContext,
  selected: NoteTarget | null,
  shown: Pick<LibraryWindowState, 'readOnlyReason'> = ctx.state(),
): PaletteCommand[] {
  return PALETTE_COMMANDS.flatMap((id) => {
    const c = command(id);
    const run = () => runCommand(ctx, id);
    if (!offered(ctx, c) || !allowed(shown, c)) return [];
    if (c.on === 'window') return paletteRow(c, undefined, run);
    return c.on === 'note' && selected ? paletteRow(c, selected, run) : [];
  });
}

function menuItem<T>(ctx: CommandContext, c: CommandOf<unknown, T>, target: T): MenuItem {
  const item: MenuItem = {
    label: textOf(c.label ?? '', target),
    onClick: () => c.run(ctx, target),
  };
  if (c.danger?.(target)) item.danger = true;
  if (c.separatorBefore) item.separatorBefore = true;
  if (c.disabled) item.disabled = c.disabled(target);
  if (!allowed(ctx.state(), c)) item.disabled = true;
  return item;
}

/** The context menu of a note row, for the state shown. */
export function noteMenuItems(
  ctx: CommandContext,
  state: LibraryWindowState,
  noteId: Id,
): MenuItem[] {
  const target = noteTarget(state, noteId);
  return NOTE_CONTEXT_MENU.map((id) => COMMANDS[id] as CommandOf<'note', NoteTarget>)
    .filter((c) => offered(ctx, c))
    .map((c) => menuItem(ctx, c, target));
}

/** The context menu of a folder row, for the state shown. */
export function folderMenuItems(
  ctx: CommandContext,
  state: LibraryWindowState,
  folderId: Id,
): MenuItem[] {
  const target = folderTarget(state, folderId);
  return FOLDER_CONTEXT_MENU.map((id) => menuItem(ctx, COMMANDS[id], target));
}

/** The title the menu bar shows for a note command, where it depends on the note. */
export function noteCommandLabel(id: 'archiveNote' | 'trashNote', note: NoteTarget): string {
  return textOf(COMMANDS[id].label, note);
}
