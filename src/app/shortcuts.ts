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
  if (key === 's' && meta && ctrl && !shift && !alt) return 'toggle-sidebar';
  if (key === 's' && meta && shift && !ctrl && !alt) return 'toggle-note-list';
  if (key === 'n' && meta && alt && !shift) return 'new-folder';
  return null;
}
