import type { Editor } from '@tiptap/core';
import type { PickedFile } from '../../platform/files';
import { imageNodeJson } from './ImageAttachment';

/** What the editor asks its parent to store; answers the new attachment's id or null. */
export type AddImage = (input: { originalName: string; mediaType: string; bytes: Uint8Array }) => Promise<string | null>;

/** Stores an image through the parent; a rejection counts as a failed add, which the parent reports. */
export async function addImageSafely(onAddImage: AddImage, file: PickedFile): Promise<string | null> {
  try {
    return await onAddImage({ originalName: file.name, mediaType: file.mediaType, bytes: file.bytes });
  } catch {
    return null;
  }
}

/**
 * Adds the images one after another and inserts each as it is stored: the
 * first at the drop position, every later one right behind the one before,
 * so they keep their order. An image that could not be stored is left out;
 * a destroyed editor ends the run.
 */
export async function insertDroppedImages(
  editor: Editor,
  picked: readonly PickedFile[],
  dropPos: number,
  onAddImage: AddImage,
): Promise<void> {
  let inserted = 0;
  for (const file of picked) {
    if (editor.isDestroyed) return;
    const id = await addImageSafely(onAddImage, file);
    if (!id || editor.isDestroyed) continue;
    const target = inserted === 0 ? dropPos : editor.state.selection.from;
    const pos = Math.max(0, Math.min(target, editor.state.doc.content.size));
    editor.chain().focus().insertContentAt(pos, imageNodeJson(id, file.name)).run();
    inserted += 1;
  }
}

function contains(element: Element | null, x: number, y: number): boolean {
  if (!element) return false;
  const box = element.getBoundingClientRect();
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

/** Whether a point in window coordinates lies over the note body (its title and meta line included, never its toolbar). */
export function isPointInNoteEditor(clientX: number, clientY: number): boolean {
  const pane = document.querySelector('.pane.editor');
  if (!pane) return false;
  if (contains(pane.querySelector('header.top'), clientX, clientY)) return false;
  const scroll = pane.querySelector('.doc-scroll');
  if (scroll) return contains(scroll, clientX, clientY);
  return contains(pane.querySelector('.tiptap'), clientX, clientY);
}

/** The document position under a window point, or the start of the selection when there is none. */
export function documentPositionAt(editor: Editor, x: number, y: number): number {
  return editor.view.posAtCoords({ left: x, top: y })?.pos ?? editor.state.selection.from;
}
