import type { TextSize } from '../storage';
import type { LibraryWindowState } from './useLibraryWindow';
import { commandEnabled, noteCommandLabel, noteTarget } from './commands';
import { noteMenuCommandsEnabled } from './noteMenuCommandState';
import type { NoteMenuCommand } from './noteMenuCommandState';

export const MENU_UI_STATE_EVENT = 'vexalune:menu-ui-state';

/** What the native menu bar shows for one library window; always complete. */
export interface MenuUiState {
  sidebarCollapsed: boolean;
  noteListCollapsed: boolean;
  textSize: TextSize;
  hasSelectedNote: boolean;
  noteInTrash: boolean;
  noteArchived: boolean;
  noteCommands: Record<NoteMenuCommand, boolean>;
  noteDeleteLabel: string;
  openInNewWindowEnabled: boolean;
  archiveEnabled: boolean;
  exportHtmlEnabled: boolean;
  archiveLabel: string;
  /** Off, with the commands that write, while the library cannot be written. */
  newNoteEnabled: boolean;
  newFolderEnabled: boolean;
  importEnabled: boolean;
  /** The Format menu: a library that cannot be written takes no edit. */
  formatEnabled: boolean;
}

export type MenuUiStateSource = Pick<
  LibraryWindowState,
  | 'sidebarPaneCollapsed'
  | 'noteListPaneCollapsed'
  | 'textSize'
  | 'selectedNoteId'
  | 'summaries'
  | 'currentNote'
  | 'readOnlyReason'
>;

/** The report for the window's selection; a selected note found nowhere counts as plain. */
export function menuUiState(state: MenuUiStateSource): MenuUiState {
  const id = state.selectedNoteId;
  const hasSelectedNote = id !== null;
  const target = id === null ? { id: '', archived: false, trashed: false } : noteTarget(state, id);
  const { archived: noteArchived, trashed: noteInTrash } = target;
  return {
    sidebarCollapsed: state.sidebarPaneCollapsed,
    noteListCollapsed: state.noteListPaneCollapsed,
    textSize: state.textSize,
    hasSelectedNote,
    noteInTrash,
    noteArchived,
    noteCommands: noteMenuCommandsEnabled(hasSelectedNote, (id) => commandEnabled(state, id)),
    noteDeleteLabel: noteCommandLabel('trashNote', target),
    openInNewWindowEnabled: hasSelectedNote,
    archiveEnabled: hasSelectedNote && commandEnabled(state, 'archiveNote'),
    exportHtmlEnabled: hasSelectedNote,
    archiveLabel: noteCommandLabel('archiveNote', target),
    newNoteEnabled: commandEnabled(state, 'newNote'),
    newFolderEnabled: commandEnabled(state, 'newFolder'),
    importEnabled: commandEnabled(state, 'importLibrary'),
    formatEnabled: state.readOnlyReason === null,
  };
}
