export type NoteMenuCommand = 'move' | 'duplicate' | 'copy' | 'delete';

export function noteMenuCommandsEnabled(
  hasSelectedNote: boolean,
): Record<NoteMenuCommand, boolean> {
  return {
    move: hasSelectedNote,
    duplicate: hasSelectedNote,
    copy: hasSelectedNote,
    delete: hasSelectedNote,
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
