import { describe, expect, it } from 'vitest';
import type { Folder, NoteSummary } from '../storage';
import {
  initialSelection,
  noteFlags,
  scopesEqual,
  selectionAfterRefresh,
  targetFolderForNewNote,
} from './noteSelection';
import {
  preferencesFromState,
  initialLibraryWindowState,
  viewFromPreferences,
} from './useLibraryWindow';

const folder = (
  id: string,
  parentId: string | null = null,
  protectedRole: 'inbox' | null = null,
): Folder => ({
  id,
  parentId,
  name: id,
  siblingOrder: 0,
  createdAt: 0,
  updatedAt: 0,
  protectedRole,
});
const row = (
  id: string,
  archivedAt: number | null = null,
  trashedAt: number | null = null,
): NoteSummary => ({
  id,
  folderId: 'f',
  title: id,
  preview: '',
  updatedAt: 0,
  createdAt: 0,
  revision: 1,
  archivedAt,
  trashedAt,
});

describe('selection rules', () => {
  it.each([
    ['kept when listed', 'b', false, undefined],
    ['first row when the selection left the list', 'x', false, 'a'],
    ['first row when nothing was selected', null, false, 'a'],
    ['kept, even unlisted, when preserved', 'x', true, undefined],
  ])('%s', (_name, selected, preserve, expected) => {
    expect(selectionAfterRefresh(selected, [row('a'), row('b')], preserve)).toBe(expected);
  });

  it('an empty result clears the selection', () => {
    expect(selectionAfterRefresh('a', [], false)).toBeNull();
  });

  it('start-up opens the remembered note only when it is listed', () => {
    expect(initialSelection('b', [row('a'), row('b')])).toBe('b');
    expect(initialSelection('gone', [row('a')])).toBe('a');
    expect(initialSelection('a', [])).toBeNull();
  });

  it('a new note lands in the folder shown, else in the Inbox, else the first folder', () => {
    const folders = [folder('work'), folder('inbox', null, 'inbox')];
    expect(targetFolderForNewNote({ kind: 'folder', folderId: 'work' }, folders)?.id).toBe('work');
    expect(targetFolderForNewNote({ kind: 'archive' }, folders)?.id).toBe('inbox');
    expect(targetFolderForNewNote({ kind: 'inbox' }, folders)?.id).toBe('inbox');
    expect(targetFolderForNewNote({ kind: 'folder', folderId: 'gone' }, folders)?.id).toBe('inbox');
    expect(targetFolderForNewNote({ kind: 'all' }, [folder('only')])?.id).toBe('only');
    expect(targetFolderForNewNote({ kind: 'all' }, [])).toBeUndefined();
  });

  it('reads a note flags from its row, else from the open note', () => {
    expect(noteFlags('a', [row('a', 5, null)], null)).toEqual({ archived: true, trashed: false });
    const open = { id: 'z', archivedAt: null, trashedAt: 9 };
    expect(noteFlags('z', [row('a')], open)).toEqual({ archived: false, trashed: true });
    expect(noteFlags('q', [], open)).toEqual({ archived: false, trashed: false });
  });

  it('compares scopes by kind and folder id', () => {
    expect(scopesEqual({ kind: 'all' }, { kind: 'all' })).toBe(true);
    expect(scopesEqual({ kind: 'folder', folderId: 'a' }, { kind: 'folder', folderId: 'b' })).toBe(
      false,
    );
    expect(scopesEqual({ kind: 'inbox' }, { kind: 'folder', folderId: 'inbox' })).toBe(false);
  });
});

describe('preferences', () => {
  it('a first start derives the defaults and expands every top-level folder', () => {
    const view = viewFromPreferences(null, [folder('a'), folder('b', 'a'), folder('c')]);
    expect(view.scope).toEqual({ kind: 'all' });
    expect(view.sort).toEqual({ key: 'updatedAt', direction: 'desc' });
    expect([...view.expandedFolderIds]).toEqual(['a', 'c']);
    expect(view.paneWidths).toEqual({ sidebar: 220, list: 330 });
    expect(view.theme).toBe('light');
    expect(view.textSize).toBe('medium');
    expect(view.sidebarPaneCollapsed).toBe(false);
  });

  it('stored widths are taken as they are', () => {
    expect(viewFromPreferences({ paneWidths: { sidebar: 999, list: 1 } }, []).paneWidths).toEqual({
      sidebar: 999,
      list: 1,
    });
  });

  it('writes all eleven keys and never the search', () => {
    const state = {
      ...initialLibraryWindowState(),
      search: 'x',
      expandedFolderIds: new Set(['b', 'a']),
    };
    const prefs = preferencesFromState(state);
    expect(Object.keys(prefs).sort()).toEqual(
      [
        'selectedScope',
        'selectedNoteId',
        'expandedFolderIds',
        'paneWidths',
        'sort',
        'theme',
        'textSize',
        'sidebarLibraryCollapsed',
        'sidebarFoldersCollapsed',
        'sidebarPaneCollapsed',
        'noteListPaneCollapsed',
      ].sort(),
    );
    expect(prefs.expandedFolderIds).toEqual(['b', 'a']);
  });
});
