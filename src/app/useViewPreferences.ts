import { useMemo, useState } from 'react';
import { ancestorIds } from '../storage';
import type { Folder, Id, NoteScope, TextSize, ThemeMode, UiPreferences } from '../storage';
import { DEFAULT_SORT } from './noteSelection';
import type { ListQuery } from './useLibraryList';
import { applyAppearance, DEFAULT_TEXT_SIZE, DEFAULT_THEME } from './appearance';
import { DEFAULT_PANES } from './appLayout';
import type { PaneWidths } from './appLayout';

/** How a library window is laid out and shown; remembered in the preferences. */
export interface ViewPreferences {
  expandedFolderIds: Set<Id>;
  paneWidths: PaneWidths;
  theme: ThemeMode;
  textSize: TextSize;
  sidebarLibraryCollapsed: boolean;
  sidebarFoldersCollapsed: boolean;
  sidebarPaneCollapsed: boolean;
  noteListPaneCollapsed: boolean;
}

export function initialViewPreferences(): ViewPreferences {
  return {
    expandedFolderIds: new Set(),
    paneWidths: { ...DEFAULT_PANES },
    theme: DEFAULT_THEME,
    textSize: DEFAULT_TEXT_SIZE,
    sidebarLibraryCollapsed: false,
    sidebarFoldersCollapsed: false,
    sidebarPaneCollapsed: false,
    noteListPaneCollapsed: false,
  };
}

/** The window's view: panes, folders shown open, theme and text size. */
export function useViewPreferences() {
  const [view, setView] = useState<ViewPreferences>(initialViewPreferences);
  const actions = useMemo(() => {
    const change = (changes: (v: ViewPreferences) => Partial<ViewPreferences>) =>
      setView((v) => ({ ...v, ...changes(v) }));
    return {
      /** The view remembered at start-up. */
      restore(next: ViewPreferences) {
        applyAppearance(next.theme, next.textSize);
        setView(next);
      },
      toggleFolder(id: Id) {
        change((v) => {
          const expanded = new Set(v.expandedFolderIds);
          if (expanded.has(id)) expanded.delete(id);
          else expanded.add(id);
          return { expandedFolderIds: expanded };
        });
      },
      expandFolder(id: Id) {
        change((v) => ({ expandedFolderIds: new Set(v.expandedFolderIds).add(id) }));
      },
      /** Opens the folder's ancestors and the Folders section. */
      revealFolder(folders: readonly Folder[], folderId: Id) {
        change((v) => {
          const expanded = new Set(v.expandedFolderIds);
          for (const id of ancestorIds(folders, folderId)) expanded.add(id);
          return { expandedFolderIds: expanded, sidebarFoldersCollapsed: false };
        });
      },
      setPaneWidths(widths: PaneWidths) {
        change(() => ({ paneWidths: { sidebar: widths.sidebar, list: widths.list } }));
      },
      setAppearance({ theme, textSize }: { theme: ThemeMode; textSize: TextSize }) {
        applyAppearance(theme, textSize);
        change(() => ({ theme, textSize }));
      },
      toggleSidebarSection(section: 'library' | 'folders') {
        change((v) =>
          section === 'library'
            ? { sidebarLibraryCollapsed: !v.sidebarLibraryCollapsed }
            : { sidebarFoldersCollapsed: !v.sidebarFoldersCollapsed },
        );
      },
      toggleSidebarPane() {
        change((v) => ({ sidebarPaneCollapsed: !v.sidebarPaneCollapsed }));
      },
      toggleNoteListPane() {
        change((v) => ({ noteListPaneCollapsed: !v.noteListPaneCollapsed }));
      },
    };
  }, []);
  return { view, ops: actions };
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
