export type NoteMenuCommand = 'move' | 'duplicate' | 'copy' | 'delete';

/** The Note menu's commands with a note selected, each as the command table allows it. */
export function noteMenuCommandsEnabled(
  hasSelectedNote: boolean,
  enabled: (id: 'moveNote' | 'duplicateNote' | 'copyNote' | 'trashNote') => boolean,
): Record<NoteMenuCommand, boolean> {
  return {
    move: hasSelectedNote && enabled('moveNote'),
    duplicate: hasSelectedNote && enabled('duplicateNote'),
    copy: hasSelectedNote && enabled('copyNote'),
    delete: hasSelectedNote && enabled('trashNote'),
  };
}

/** Title of the menu bar's trash item. */
export function noteDeleteMenuLabel(noteInTrash: boolean): string {
  return noteInTrash ? 'Restore from Trash' : 'Move to Trash';
}

/** Title of the command palette's trash entry. */
export function paletteDeleteActionLabel(noteInTrash: boolean): string {
  return noteInTrash ? 'Restore from Trash' : 'Delete Note';
}
