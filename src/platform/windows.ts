import { call as callNative } from '../storage/native/nativeRepository';
import { isNativeRuntime } from './runtime';

/** Opens the note in its own window, or focuses the one already showing it; nothing in a browser. */
export async function openNoteInNewWindow(noteId: string): Promise<void> {
  if (!isNativeRuntime()) return;
  await callNative('vx_open_note_window', { noteId });
}
