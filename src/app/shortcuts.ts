export type ShortcutCommand =
  'palette' | 'find' | 'toggle-sidebar' | 'toggle-note-list' | 'new-folder';

interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

function inNoteBody(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('.ProseMirror') !== null;
}

/** The window shortcut a key press means, or null to leave it alone. */
export function windowShortcut(event: KeyLike): ShortcutCommand | null {
  const key = event.key.toLowerCase();
  const { metaKey: meta, ctrlKey: ctrl, shiftKey: shift, altKey: alt } = event;
  if (key === 'k' && (meta || ctrl)) return 'palette';
  if (key === 'f' && (meta || ctrl) && !shift && !alt)
    return inNoteBody(event.target) ? null : 'find';
  if (key === 'b' && (meta || ctrl) && !shift && !alt)
    return inNoteBody(event.target) ? null : 'toggle-sidebar';
  // The keys the menu bar shows: F9 for the sidebar (Ctrl+S stays free for a
  // habitual save), Ctrl+Shift+S for the note list, Ctrl+Alt+N for a folder.
  if (key === 'f9' && !meta && !ctrl && !shift && !alt) return 'toggle-sidebar';
  if (key === 's' && ctrl && shift && !meta && !alt) return 'toggle-note-list';
  if (key === 'n' && ctrl && alt && !shift && !meta) return 'new-folder';
  return null;
}
