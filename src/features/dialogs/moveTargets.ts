import { childrenOf, descendantIds, folderPath } from '../../storage';
import type { Folder, Id } from '../../storage';

export interface MoveTarget {
  key: string;
  folderId: Id | null;
  label: string;
  path: string;
  depth: number;
  disabled: boolean;
}

export interface MoveTargetOptions {
  excludeFolderId?: Id;
  allowRoot?: boolean;
}

/** The chooser's rows: "Top level" when allowed, then the tree depth first. */
export function moveTargetRows(
  folders: readonly Folder[],
  options: MoveTargetOptions = {},
): MoveTarget[] {
  const invalid = new Set<Id>();
  if (options.excludeFolderId) {
    invalid.add(options.excludeFolderId);
    for (const id of descendantIds(folders, options.excludeFolderId)) invalid.add(id);
  }
  const rows: MoveTarget[] = [];
  if (options.allowRoot)
    rows.push({
      key: 'root',
      folderId: null,
      label: 'Top level',
      path: '',
      depth: 0,
      disabled: false,
    });
  const seen = new Set<Id>();
  const walk = (parentId: Id | null, depth: number) => {
    for (const folder of childrenOf(folders, parentId)) {
      if (seen.has(folder.id)) continue;
      seen.add(folder.id);
      rows.push({
        key: `folder:${folder.id}`,
        folderId: folder.id,
        label: folder.name,
        path: folderPath(folders, folder.id),
        depth,
        disabled: invalid.has(folder.id),
      });
      walk(folder.id, depth + 1);
    }
  };
  walk(null, 0);
  return rows;
}

/** Rows whose label and path contain the query, in any case; disabled rows stay. */
export function filterMoveTargets(rows: readonly MoveTarget[], query: string): MoveTarget[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...rows];
  return rows.filter((row) => `${row.label} ${row.path}`.toLowerCase().includes(q));
}

/** The active row: the last one made active while still enabled, else the first enabled. */
export function activeMoveTarget(
  rows: readonly MoveTarget[],
  lastKey: string | null,
): MoveTarget | undefined {
  const kept = lastKey ? rows.find((r) => r.key === lastKey && !r.disabled) : undefined;
  return kept ?? rows.find((r) => !r.disabled);
}

/** The next enabled row in the given direction, wrapping at either end. */
export function stepMoveTarget(
  rows: readonly MoveTarget[],
  current: MoveTarget | undefined,
  direction: 1 | -1,
): MoveTarget | undefined {
  const enabled = rows.filter((r) => !r.disabled);
  if (enabled.length === 0) return undefined;
  const index = current ? enabled.findIndex((r) => r.key === current.key) : -1;
  if (index < 0) return direction === 1 ? enabled[0] : enabled[enabled.length - 1];
  return enabled[(index + direction + enabled.length) % enabled.length];
}
