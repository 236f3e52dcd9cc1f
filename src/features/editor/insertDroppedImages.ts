import type { Editor } from '@tiptap/core';
import type { PickedFile } from '../../platform/files';
import { positionBehindImage } from './ImageAttachment';

/** What the editor asks its parent to store; answers the new attachment's id or null. */
export type AddImage = (input: {
  originalName: string;
  mediaType: string;
  bytes: Uint8Array;
}) => Promise<string | null>;

/** Stores an image through the parent; a rejection counts as a failed add, which the parent reports. */
export async function addImageSafely(
  onAddImage: AddImage,
  file: PickedFile,
): Promise<string | null> {
  try {
    return await onAddImage({
      originalName: file.name,
      mediaType: file.mediaType,
      bytes: file.bytes,
    });
  } catch {
    return null;
  }
}

/**
 * Adds the images one after another and inserts each as it is stored: the
 * first at the drop position, every later one right behind the one before
 * (or at the selection once the user changed the document meanwhile), so
 * they keep their order. The selection is left behind each image. An image
 * that could not be stored is left out; a destroyed editor ends the run.
 */
export async function insertDroppedImages(
  editor: Editor,
  picked: readonly PickedFile[],
  dropPos: number,
  onAddImage: AddImage,
): Promise<void> {
  // Behind the last inserted image, while nothing else changed the document.
  let behind: { pos: number; doc: unknown } | null = null;
  for (const file of picked) {
    if (editor.isDestroyed) return;
    const id = await addImageSafely(onAddImage, file);
    if (!id || editor.isDestroyed) continue;
    const { state } = editor;
    const target =
      behind === null ? dropPos : behind.doc === state.doc ? behind.pos : state.selection.from;
    const pos = Math.max(0, Math.min(target, state.doc.content.size));
    let end: number | null = null;
    editor
      .chain()
      .focus()
      .insertAttachmentImage(id, file.name, pos)
      .command(({ tr }) => {
        end = positionBehindImage(tr);
        return true;
      })
      .run();
    behind = end === null ? null : { pos: end, doc: editor.state.doc };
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
  let pos: number | undefined;
  try {
    pos = editor.view.posAtCoords({ left: x, top: y })?.pos;
  } catch {
    // Points that hit no laid-out text have no position.
  }
  return pos ?? editor.state.selection.from;
}
