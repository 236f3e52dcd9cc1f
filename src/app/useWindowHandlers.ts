import { useMemo } from 'react';
import type { PointerDragProviderProps } from '../features/dnd/pointerDragMove';
import type { NoteListProps } from '../features/noteList/NoteList';
import type { SidebarProps } from '../features/sidebar/Sidebar';
import type { Id } from '../storage';
import type { PaneWidths } from './appLayout';
import { commandEnabled, runCommand } from './commands';
import type { CommandContext } from './commands';

/** The row whose context menu is open, and where. */
export type RowMenu = { type: 'note' | 'folder'; id: Id; x: number; y: number } | null;

type Callbacks<P> = { [K in keyof P as K extends `on${string}` ? K : never]-?: P[K] };

/** What a library window's panes call back; built anew only when the commands' context is. */
export function useWindowHandlers(ctx: CommandContext, openMenu: (menu: RowMenu) => void) {
  return useMemo(() => {
    const { actions, run } = ctx;
    const sidebar: Callbacks<SidebarProps> = {
      onSearch: (value) => run(actions.setSearch(value)),
      onSelectScope: (scope) => run(actions.selectScope(scope)),
      onToggle: actions.toggleFolder,
      onToggleSection: actions.toggleSidebarSection,
      onNewFolder: (parentId) => {
        if (commandEnabled(ctx.state(), 'newFolder'))
          ctx.openDialog({ kind: 'new-folder', parentId });
      },
      onFolderMenu: (id, x, y) => openMenu({ type: 'folder', id, x, y }),
      onOpenSettings: () => runCommand(ctx, 'settings'),
      onTogglePane: actions.toggleSidebarPane,
    };
    const noteList: Callbacks<NoteListProps> = {
      onSelect: (id) => run(actions.selectNote(id)),
      onCreate: () => runCommand(ctx, 'newNote'),
      onSort: (sort) => run(actions.setSort(sort)),
      onSearchScope: (scope) => run(actions.setSearchScope(scope)),
      onNoteMenu: (id, x, y) => openMenu({ type: 'note', id, x, y }),
      onToggleListPane: actions.toggleNoteListPane,
    };
    const drag: Callbacks<PointerDragProviderProps> = {
      onMoveFolder: (folderId, parentId) => {
        if (commandEnabled(ctx.state(), 'moveFolder')) {
          run(actions.moveFolder(folderId, parentId, 0));
        }
      },
      onMoveNoteToFolder: (noteId, folderId) => {
        if (commandEnabled(ctx.state(), 'moveNote')) run(actions.moveNote(noteId, folderId));
      },
    };
    // The other pane keeps the width it has when the separator moves.
    const paneWidth = (pane: keyof PaneWidths) => (width: number) =>
      actions.setPaneWidths({ ...ctx.state().paneWidths, [pane]: width });
    const widths = { sidebar: paneWidth('sidebar'), list: paneWidth('list') };
    return { sidebar, noteList, drag, widths };
  }, [ctx, openMenu]);
}
