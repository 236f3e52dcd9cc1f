import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EDITOR_FORMAT_COMMANDS } from '../features/editor';
import type { Note, NoteSummary } from '../storage';
import type { ShellEvent } from '../platform/nativeShell';
import { menuUiState, type MenuUiStateSource } from './menuUiState';
import { isNativeMenuAction, NATIVE_MENU_ACTIONS } from './nativeMenuActions';
import { noteDeleteMenuLabel, paletteDeleteActionLabel } from './noteMenuCommandState';
import { routeMenuAction, useNativeMenuBar } from './useNativeMenuBar';
import type { NativeMenuBarHandlers } from './useNativeMenuBar';
import { useNativeMenuSync } from './useNativeMenuSync';
import { initialLibraryWindowState, type LibraryWindowState } from './useLibraryWindow';

type Handler = (event: ShellEvent) => void;

function installShell(label = 'main') {
  const handlers = new Set<Handler>();
  const emit = vi.fn(async (_event: string, _payload?: unknown) => undefined);
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke: vi.fn(async () => null),
    emit,
    listen: (_event: string, handler: Handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    window: { label },
  };
  return {
    emit,
    menuAction(action: string, windowLabel = label) {
      for (const h of [...handlers])
        h({ event: 'vexalune:menu-action', windowLabel, payload: { action } });
    },
    listeners: () => handlers.size,
  };
}

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

const summary = (id: string, flags: { archivedAt?: number; trashedAt?: number } = {}) =>
  ({ id, archivedAt: flags.archivedAt ?? null, trashedAt: flags.trashedAt ?? null }) as NoteSummary;

function source(overrides: Partial<MenuUiStateSource> = {}): MenuUiStateSource {
  return {
    sidebarPaneCollapsed: false,
    noteListPaneCollapsed: false,
    readOnlyReason: null,
    textSize: 'medium',
    selectedNoteId: null,
    summaries: [
      summary('plain'),
      summary('old', { archivedAt: 5 }),
      summary('bin', { trashedAt: 6 }),
    ],
    currentNote: null,
    ...overrides,
  };
}

describe('menu ids', () => {
  it('knows exactly the 23 window actions, compared exactly', () => {
    expect(new Set(NATIVE_MENU_ACTIONS).size).toBe(23);
    for (const id of NATIVE_MENU_ACTIONS) expect(isNativeMenuAction(id)).toBe(true);
    for (const other of ['sync_now', 'new_window', 'NEW_NOTE', ' new_note', 'format_bold', '', 7])
      expect(isNativeMenuAction(other)).toBe(false);
  });

  it('routes window actions to the handler and Format items to the editor event', () => {
    const onMenuAction = vi.fn();
    const formats: unknown[] = [];
    const listener = (e: Event) => formats.push((e as CustomEvent).detail);
    window.addEventListener('vexalune:editor-format', listener);
    for (const id of NATIVE_MENU_ACTIONS) routeMenuAction(id, { onMenuAction });
    for (const id of EDITOR_FORMAT_COMMANDS) routeMenuAction(id, { onMenuAction });
    routeMenuAction('sync_now', { onMenuAction });
    routeMenuAction('new_window', { onMenuAction });
    routeMenuAction(undefined, { onMenuAction });
    window.removeEventListener('vexalune:editor-format', listener);
    expect(onMenuAction.mock.calls.map(([a]) => a)).toEqual([...NATIVE_MENU_ACTIONS]);
    expect(formats).toEqual(EDITOR_FORMAT_COMMANDS.map((command) => ({ command })));
  });

  it('titles the trash entries by where the note is', () => {
    expect([noteDeleteMenuLabel(false), noteDeleteMenuLabel(true)]).toEqual([
      'Move to Trash',
      'Restore from Trash',
    ]);
    expect([paletteDeleteActionLabel(false), paletteDeleteActionLabel(true)]).toEqual([
      'Delete Note',
      'Restore from Trash',
    ]);
  });
});

describe('menu-state report', () => {
  const none = { move: false, duplicate: false, copy: false, delete: false };
  const all = { move: true, duplicate: true, copy: true, delete: true };

  it('with no note selected everything note-related is off', () => {
    expect(menuUiState(source())).toEqual({
      sidebarCollapsed: false,
      noteListCollapsed: false,
      textSize: 'medium',
      hasSelectedNote: false,
      noteInTrash: false,
      noteArchived: false,
      noteCommands: none,
      noteDeleteLabel: 'Move to Trash',
      openInNewWindowEnabled: false,
      archiveEnabled: false,
      exportHtmlEnabled: false,
      archiveLabel: 'Archive',
      newNoteEnabled: true,
      newFolderEnabled: true,
      importEnabled: true,
      formatEnabled: true,
    });
    expect(Object.keys(menuUiState(source()))).toEqual([
      'sidebarCollapsed',
      'noteListCollapsed',
      'textSize',
      'hasSelectedNote',
      'noteInTrash',
      'noteArchived',
      'noteCommands',
      'noteDeleteLabel',
      'openInNewWindowEnabled',
      'archiveEnabled',
      'exportHtmlEnabled',
      'archiveLabel',
      'newNoteEnabled',
      'newFolderEnabled',
      'importEnabled',
      'formatEnabled',
    ]);
  });

  it('with a library that cannot be written offers only what does not write', () => {
    const report = menuUiState(source({ selectedNoteId: 'plain', readOnlyReason: 'locked' }));
    expect(report).toMatchObject({
      hasSelectedNote: true,
      noteCommands: { move: false, duplicate: false, copy: true, delete: false },
      openInNewWindowEnabled: true,
      archiveEnabled: false,
      exportHtmlEnabled: true,
      newNoteEnabled: false,
      newFolderEnabled: false,
      importEnabled: false,
      formatEnabled: false,
    });
  });

  it.each([
    ['a plain note', 'plain', null, false, false, 'Move to Trash', 'Archive'],
    ['an archived note', 'old', null, false, true, 'Move to Trash', 'Unarchive'],
    ['a trashed note', 'bin', null, true, false, 'Restore from Trash', 'Archive'],
    ['a note in neither list nor editor', 'gone', null, false, false, 'Move to Trash', 'Archive'],
    [
      'the open note missing from the list',
      'open',
      { id: 'open', archivedAt: 3, trashedAt: 4 } as Note,
      true,
      true,
      'Restore from Trash',
      'Unarchive',
    ],
    [
      'a note the list has, over the open note',
      'plain',
      { id: 'plain', archivedAt: 3, trashedAt: 4 } as Note,
      false,
      false,
      'Move to Trash',
      'Archive',
    ],
  ])('%s', (_name, selectedNoteId, currentNote, inTrash, archived, deleteLabel, archiveLabel) => {
    const report = menuUiState(source({ selectedNoteId, currentNote }));
    expect(report).toMatchObject({
      hasSelectedNote: true,
      noteInTrash: inTrash,
      noteArchived: archived,
      noteCommands: all,
      noteDeleteLabel: deleteLabel,
      openInNewWindowEnabled: true,
      archiveEnabled: true,
      exportHtmlEnabled: true,
      archiveLabel,
    });
  });

  it('carries the collapsed panes and the text size', () => {
    expect(
      menuUiState(
        source({ sidebarPaneCollapsed: true, noteListPaneCollapsed: true, textSize: 'large' }),
      ),
    ).toMatchObject({ sidebarCollapsed: true, noteListCollapsed: true, textSize: 'large' });
    expect(menuUiState(source({ noteListPaneCollapsed: true }))).toMatchObject({
      sidebarCollapsed: false,
      noteListCollapsed: true,
    });
  });
});

function MenuWindow(props: { state: LibraryWindowState; handlers?: NativeMenuBarHandlers }) {
  useNativeMenuBar(props.handlers ?? { onMenuAction: () => undefined });
  useNativeMenuSync(props.state);
  return null;
}

describe('menu bridges in a window', () => {
  const loading = initialLibraryWindowState();
  const ready: LibraryWindowState = { ...loading, status: 'ready' };

  it('reports only once the library is ready, and again after each change', () => {
    const shell = installShell();
    const { rerender } = render(<MenuWindow state={loading} />);
    expect(shell.emit).not.toHaveBeenCalled();
    rerender(<MenuWindow state={{ ...loading, status: 'error' }} />);
    expect(shell.emit).not.toHaveBeenCalled();
    rerender(<MenuWindow state={ready} />);
    expect(shell.emit).toHaveBeenCalledTimes(1);
    expect(shell.emit.mock.calls[0]?.[0]).toBe('vexalune:menu-ui-state');
    rerender(<MenuWindow state={ready} />);
    expect(shell.emit).toHaveBeenCalledTimes(1);
    rerender(<MenuWindow state={{ ...ready, sidebarPaneCollapsed: true }} />);
    expect(shell.emit).toHaveBeenCalledTimes(2);
    expect(shell.emit.mock.calls[1]?.[1]).toMatchObject({ sidebarCollapsed: true });
  });

  it('takes only the menu actions addressed to its own window; unmounting stops listening', () => {
    const shell = installShell('main-2');
    const onMenuAction = vi.fn();
    const { unmount } = render(<MenuWindow state={loading} handlers={{ onMenuAction }} />);
    act(() => shell.menuAction('note_export_html', 'main'));
    act(() => shell.menuAction('note_export_html'));
    expect(onMenuAction.mock.calls).toEqual([['note_export_html']]);
    unmount();
    expect(shell.listeners()).toBe(0);
  });
});
