import type { Folder, Id, NoteScope, NoteSummary } from '../storage';
import { INBOX_ROLE } from '../storage';

export const DEFAULT_SORT = { key: 'updatedAt', direction: 'desc' } as const;

export { scopesEqual } from '../storage';

/** The note to open after a list refresh, or undefined to keep the selection. */
export function selectionAfterRefresh(
  selected: Id | null,
  summaries: readonly NoteSummary[],
  preserveSelection: boolean,
): Id | null | undefined {
  if (preserveSelection) return undefined;
  if (selected && summaries.some((s) => s.id === selected)) return undefined;
  return summaries[0]?.id ?? null;
}

/** The note start-up opens: the remembered one when listed, else the first. */
export function initialSelection(
  remembered: Id | null | undefined,
  summaries: readonly NoteSummary[],
): Id | null {
  if (remembered && summaries.some((s) => s.id === remembered)) return remembered;
  return summaries[0]?.id ?? null;
}

/** Where a new note goes: the folder shown, the Inbox, else the first folder. */
export function targetFolderForNewNote(
  scope: NoteScope,
  folders: readonly Folder[],
): Folder | undefined {
  const inbox = folders.find((f) => f.protectedRole === INBOX_ROLE);
  let target: Folder | undefined;
  if (scope.kind === 'folder') target = folders.find((f) => f.id === scope.folderId);
  else if (scope.kind === 'inbox') target = inbox;
  return target ?? inbox ?? folders[0];
}

export interface NoteFlags {
  archived: boolean;
  trashed: boolean;
}

/** A note's archive and trash flags: from its row, else the open note, else none. */
export function noteFlags(
  noteId: Id,
  summaries: readonly NoteSummary[],
  currentNote: { id: Id; archivedAt: number | null; trashedAt: number | null } | null,
): NoteFlags {
  const row =
    summaries.find((s) => s.id === noteId) ??
    (currentNote?.id === noteId ? currentNote : undefined);
  return {
    archived: row ? row.archivedAt !== null : false,
    trashed: row ? row.trashedAt !== null : false,
  };
}
