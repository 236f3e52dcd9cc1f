import { useEffect, useMemo } from 'react';
import type { Folder, Id, NoteScope, TextSize, ThemeMode, UiPreferences } from '../storage';
import { DEFAULT_SORT } from './noteSelection';
import { initialViewPreferences } from './libraryWindowState';
import type {
  LibraryWindowAction,
  LibraryWindowState,
  ListQuery,
  ViewPreferences,
} from './libraryWindowState';
import type { PreferenceWriter } from './preferenceWriter';
import { applyAppearance } from './appearance';
import { DEFAULT_PANES } from './appLayout';
import type { PaneWidths } from './appLayout';

/** The window's view: panes, folders shown open, theme and text size. */
export function useViewPreferences(dispatch: (action: LibraryWindowAction) => void) {
  return useMemo(
    () => ({
      /** The view remembered at start-up. */
      restore(view: ViewPreferences) {
        applyAppearance(view.theme, view.textSize);
        dispatch({ type: 'viewRestored', view });
      },
      toggleFolder(folderId: Id) {
        dispatch({ type: 'folderToggled', folderId });
      },
      expandFolder(folderId: Id) {
        dispatch({ type: 'folderExpanded', folderId });
      },
      /** Opens the folder's ancestors and the Folders section. */
      revealFolder(folderId: Id) {
        dispatch({ type: 'folderRevealed', folderId });
      },
      setPaneWidths(widths: PaneWidths) {
        dispatch({ type: 'paneWidthsSet', widths });
      },
      setAppearance({ theme, textSize }: { theme: ThemeMode; textSize: TextSize }) {
        applyAppearance(theme, textSize);
        dispatch({ type: 'appearanceSet', theme, textSize });
      },
      toggleSidebarSection(section: 'library' | 'folders') {
        dispatch({ type: 'sidebarSectionToggled', section });
      },
      toggleSidebarPane() {
        dispatch({ type: 'sidebarPaneToggled' });
      },
      toggleNoteListPane() {
        dispatch({ type: 'noteListPaneToggled' });
      },
    }),
    [dispatch],
  );
}

/**
 * Hands the remembered view to the window's writer whenever a part of it
 * changes, once the window is ready; the writer waits for the last change.
 */
export function useRememberedView(
  state: LibraryWindowState,
  writer: { readonly current: PreferenceWriter<UiPreferences> | null },
) {
  const ready = state.status === 'ready';
  // Compared by content: a part read again unchanged writes nothing.
  const remembered = JSON.stringify(preferencesFromState(state));
  useEffect(() => {
    if (!ready || !writer.current) return;
    writer.current.schedule(JSON.parse(remembered) as UiPreferences);
  }, [writer, ready, remembered]);
}

/** The record of remembered view state this window writes back. */
export function preferencesFromState(
  state: ViewPreferences & Pick<ListQuery, 'scope' | 'selectedNoteId' | 'sort'>,
): UiPreferences {
  return {
    selectedScope: state.scope,
    selectedNoteId: state.selectedNoteId,
    expandedFolderIds: [...state.expandedFolderIds],
    paneWidths: { sidebar: state.paneWidths.sidebar, list: state.paneWidths.list },
    sort: state.sort,
    theme: state.theme,
    textSize: state.textSize,
    sidebarLibraryCollapsed: state.sidebarLibraryCollapsed,
    sidebarFoldersCollapsed: state.sidebarFoldersCollapsed,
    sidebarPaneCollapsed: state.sidebarPaneCollapsed,
    noteListPaneCollapsed: state.noteListPaneCollapsed,
  };
}

/** The view start-up derives from the stored preferences and the folder tree. */
export function viewFromPreferences(prefs: UiPreferences | null, folders: readonly Folder[]) {
  const p = prefs ?? {};
  const defaults = initialViewPreferences();
  return {
    scope: p.selectedScope ?? ({ kind: 'all' } as NoteScope),
    sort: p.sort ?? { ...DEFAULT_SORT },
    expandedFolderIds: new Set(
      p.expandedFolderIds ?? folders.filter((f) => f.parentId === null).map((f) => f.id),
    ),
    paneWidths: p.paneWidths ?? { ...DEFAULT_PANES },
    theme: p.theme ?? defaults.theme,
    textSize: p.textSize ?? defaults.textSize,
    sidebarLibraryCollapsed: p.sidebarLibraryCollapsed ?? false,
    sidebarFoldersCollapsed: p.sidebarFoldersCollapsed ?? false,
    sidebarPaneCollapsed: p.sidebarPaneCollapsed ?? false,
    noteListPaneCollapsed: p.noteListPaneCollapsed ?? false,
  };
}
