import { isSelfOrDescendant } from '../../storage';
import type { Folder, Id } from '../../storage';

/** What a row hands to a drag: a folder or a note, by id. */
export type DragItem = { kind: 'folder'; id: Id } | { kind: 'note'; id: Id };

/** A folder id, "root" for the top level, or null where nothing takes a drop. */
export type DropTarget = Id | 'root' | null;

/** Travel in CSS pixels before a press becomes a drag. */
export const DRAG_THRESHOLD_PX = 6;

export const DROP_FOLDER_ATTRIBUTE = 'data-drop-folder-id';

export function passedDragThreshold(fromX: number, fromY: number, x: number, y: number): boolean {
  return Math.hypot(x - fromX, y - fromY) >= DRAG_THRESHOLD_PX;
}

/** The drop target an element stands for: its nearest carrier of the attribute. */
export function dropTargetOf(element: Element | null): DropTarget {
  const carrier = element?.closest(`[${DROP_FOLDER_ATTRIBUTE}]`);
  const value = carrier?.getAttribute(DROP_FOLDER_ATTRIBUTE) ?? '';
  if (value === '') return null;
  return value;
}

/** The drop target under a point of the viewport. */
export function dropTargetAt(doc: Document, x: number, y: number): DropTarget {
  return dropTargetOf(doc.elementFromPoint(x, y));
}

export type DropMove =
  | { kind: 'note'; noteId: Id; folderId: Id }
  | { kind: 'folder'; folderId: Id; parentId: Id | null }
  | null;

/** The move a drop asks for, or null when the drop is refused or lands nowhere. */
export function dropMove(item: DragItem, target: DropTarget, folders: readonly Folder[]): DropMove {
  if (target === null) return null;
  if (item.kind === 'note') {
    return target === 'root' ? null : { kind: 'note', noteId: item.id, folderId: target };
  }
  if (target === 'root') return { kind: 'folder', folderId: item.id, parentId: null };
  if (isSelfOrDescendant(folders, item.id, target)) return null;
  return { kind: 'folder', folderId: item.id, parentId: target };
}
