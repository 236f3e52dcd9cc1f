import type { Folder, Id } from './types';

export const INBOX_ROLE = 'inbox';

export type MoveValidationCode =
  'not-found' | 'self-parent' | 'cycle' | 'protected-reparent' | 'invalid-parent';
export type DeleteValidationCode = 'not-found' | 'protected' | 'has-children' | 'has-notes';

export interface MoveValidationError {
  code: MoveValidationCode;
  message: string;
}

export interface DeleteValidationError {
  code: DeleteValidationCode;
  message: string;
}

// Walks stop here even on data that holds a cycle.
const MAX_WALK = 1000;

/** Sibling order, then ids in code-unit order. */
export function compareSiblings(a: Folder, b: Folder): number {
  const byOrder = a.siblingOrder - b.siblingOrder;
  if (byOrder !== 0) return byOrder;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** The folders directly under `parentId` (null: the top level), in sibling order. */
export function childrenOf(folders: readonly Folder[], parentId: Id | null): Folder[] {
  return folders.filter((f) => f.parentId === parentId).sort(compareSiblings);
}

export function findFolder(
  folders: readonly Folder[],
  id: Id | null | undefined,
): Folder | undefined {
  if (id === null || id === undefined) return undefined;
  return folders.find((f) => f.id === id);
}

/** Every descendant of the folder, itself excluded; each listed once, even where stored data holds a cycle. */
export function descendantIds(folders: readonly Folder[], id: Id): Id[] {
  const byParent = new Map<Id, Folder[]>();
  for (const f of folders) {
    if (f.parentId === null) continue;
    const list = byParent.get(f.parentId);
    if (list) list.push(f);
    else byParent.set(f.parentId, [f]);
  }
  const children = (parent: Id) => (byParent.get(parent) ?? []).slice().sort(compareSiblings);
  const result: Id[] = [];
  const visited = new Set<Id>([id]);
  const stack = children(id).map((f) => f.id);
  while (stack.length > 0) {
    const current = stack.pop()!;
    if (visited.has(current)) continue;
    visited.add(current);
    result.push(current);
    for (const child of children(current)) if (!visited.has(child.id)) stack.push(child.id);
  }
  return result;
}

export function folderScopeIds(folders: readonly Folder[], id: Id): Set<Id> {
  return new Set([id, ...descendantIds(folders, id)]);
}

export function isSelfOrDescendant(
  folders: readonly Folder[],
  ancestorId: Id,
  candidateId: Id,
): boolean {
  if (ancestorId === candidateId) return true;
  return descendantIds(folders, ancestorId).includes(candidateId);
}

/** Null when the folder may move under `newParentId` (null: the top level). */
export function validateMove(
  folders: readonly Folder[],
  folderId: Id,
  newParentId: Id | null,
): MoveValidationError | null {
  const folder = findFolder(folders, folderId);
  if (!folder) return { code: 'not-found', message: `Folder ${folderId} not found` };
  if (folder.protectedRole) {
    return {
      code: 'protected-reparent',
      message: `The ${folder.name} folder is protected and cannot be moved`,
    };
  }
  if (newParentId !== null) {
    if (!findFolder(folders, newParentId))
      return { code: 'invalid-parent', message: `Parent ${newParentId} not found` };
    if (newParentId === folderId)
      return { code: 'self-parent', message: 'A folder cannot be its own parent' };
    if (isSelfOrDescendant(folders, folderId, newParentId)) {
      return { code: 'cycle', message: 'Cannot move a folder into its own descendant' };
    }
  }
  return null;
}

/** Null when the folder may be deleted; `noteCount` counts its notes in every state. */
export function validateDelete(
  folders: readonly Folder[],
  folderId: Id,
  noteCount: number,
): DeleteValidationError | null {
  const folder = findFolder(folders, folderId);
  if (!folder) return { code: 'not-found', message: `Folder ${folderId} not found` };
  if (folder.protectedRole)
    return { code: 'protected', message: `${folder.name} is protected and cannot be deleted` };
  if (folders.some((f) => f.parentId === folderId)) {
    return {
      code: 'has-children',
      message: 'This folder has subfolders. Move or delete them first.',
    };
  }
  if (noteCount > 0) {
    return {
      code: 'has-notes',
      message: 'This folder still contains notes. Move them elsewhere first.',
    };
  }
  return null;
}

/** The sibling order that places a new folder last under `parentId`. */
export function nextSiblingOrder(folders: readonly Folder[], parentId: Id | null): number {
  const siblings = folders.filter((f) => f.parentId === parentId);
  if (siblings.length === 0) return 0;
  return Math.max(...siblings.map((f) => f.siblingOrder)) + 1;
}

/** The folder's ancestors, top level first, itself excluded. */
export function ancestorIds(folders: readonly Folder[], id: Id): Id[] {
  const collected: Id[] = [];
  let current = findFolder(folders, id)?.parentId ?? null;
  while (current && collected.length < MAX_WALK) {
    collected.push(current);
    current = findFolder(folders, current)?.parentId ?? null;
  }
  return collected.reverse();
}

/** Names from the top level down to the folder, joined by " / "; "" for null or an unknown id. */
export function folderPath(folders: readonly Folder[], id: Id | null): string {
  const names: string[] = [];
  let current = findFolder(folders, id);
  while (current && names.length < MAX_WALK) {
    names.unshift(current.name);
    current = findFolder(folders, current.parentId);
  }
  return names.join(' / ');
}
