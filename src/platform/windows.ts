import { call as callNative } from './shellCall';
import { nativeShell } from './nativeShell';
import { isNativeRuntime } from './runtime';

/** Opens the note in its own window, or focuses the one already showing it; nothing in a browser. */
export async function openNoteInNewWindow(noteId: string): Promise<void> {
  if (!isNativeRuntime()) return;
  await callNative('vx_open_note_window', { noteId });
}

/** Sets the native window's title without waiting; a failure changes nothing; nothing in a browser. */
export function setWindowTitle(title: string): void {
  if (!isNativeRuntime()) return;
  try {
    nativeShell()
      .window.setTitle(title)
      .catch(() => undefined);
  } catch {
    // A shell without a window interface keeps its title.
  }
}
