import { derivePreview } from './editorSchema';
import { folderScopeIds, INBOX_ROLE } from './folders';
import type { Folder, Note, NoteQuery, NoteScope, NoteSort, NoteSummary } from './types';

type NoteState = Pick<Note, 'archivedAt' | 'trashedAt'>;

/** Two scopes are the same view when their kinds and folder ids match. */
export function scopesEqual(a: NoteScope, b: NoteScope): boolean {
  if (a.kind !== b.kind) return false;
  return a.kind !== 'folder' || (b.kind === 'folder' && a.folderId === b.folderId);
}

export function isActive(note: NoteState): boolean {
  return note.archivedAt == null && note.trashedAt == null;
}

function isTrashed(note: NoteState): boolean {
  return note.trashedAt != null;
}

function isArchived(note: NoteState): boolean {
  return !isTrashed(note) && note.archivedAt != null;
}

function inboxId(folders: readonly Folder[]): string | undefined {
  return folders.find((f) => f.protectedRole === INBOX_ROLE)?.id;
}

/** Whether the note belongs to the scope, search ignored; the Trash wins over the Archive. */
export function noteInScope(note: Note, scope: NoteScope, folders: readonly Folder[]): boolean {
  if (isTrashed(note)) return scope.kind === 'trash';
  if (isArchived(note)) return scope.kind === 'archive';
  switch (scope.kind) {
    case 'all':
      return true;
    case 'inbox': {
      const inbox = inboxId(folders);
      return inbox !== undefined && note.folderId === inbox;
    }
    case 'folder':
      return folderScopeIds(folders, scope.folderId).has(note.folderId);
    default:
      return false;
  }
}

/** Composed (NFC), lower-cased and trimmed: the form the search compares. */
export function normalizeForSearch(text: string): string {
  return text.normalize('NFC').toLowerCase().trim();
}

export function matchesSearch(
  note: Pick<Note, 'title' | 'plainText'>,
  search?: string | null,
): boolean {
  if (!search) return true;
  const needle = normalizeForSearch(search);
  if (needle === '') return true;
  return normalizeForSearch(`${note.title}\n${note.plainText}`).includes(needle);
}

const titleCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

type Sortable = Pick<Note, 'id' | 'title' | 'updatedAt'>;

export function compareNotes(a: Sortable, b: Sortable, sort: NoteSort): number {
  const factor = sort.direction === 'asc' ? 1 : -1;
  const primary =
    sort.key === 'title' ? titleCollator.compare(a.title, b.title) : a.updatedAt - b.updatedAt;
  if (primary !== 0) return primary * factor;
  const secondary = a.updatedAt - b.updatedAt;
  if (secondary !== 0) return secondary * factor;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function toSummary(note: Note, preview: string): NoteSummary {
  return {
    id: note.id,
    folderId: note.folderId,
    title: note.title,
    preview,
    updatedAt: note.updatedAt,
    createdAt: note.createdAt,
    revision: note.revision,
    archivedAt: note.archivedAt,
    trashedAt: note.trashedAt,
  };
}

/** The notes that pass scope and search, sorted; a search over "all" widens the scope to the whole library. */
export function runQuery(
  notes: readonly Note[],
  folders: readonly Folder[],
  query: NoteQuery,
): Note[] {
  const widened =
    query.searchScope === 'all' && typeof query.search === 'string' && query.search !== '';
  const kept = notes.filter((note) => {
    if (!matchesSearch(note, query.search)) return false;
    if (!widened) return noteInScope(note, query.scope, folders);
    if (query.scope.kind === 'archive') return isArchived(note);
    if (query.scope.kind === 'trash') return isTrashed(note);
    return isActive(note);
  });
  return kept.sort((a, b) => compareNotes(a, b, query.sort));
}

export function activeCountInFolder(
  notes: readonly Note[],
  folders: readonly Folder[],
  folderId: string,
): number {
  const scope = folderScopeIds(folders, folderId);
  return notes.filter((n) => isActive(n) && scope.has(n.folderId)).length;
}

export function activeCountAll(notes: readonly NoteState[]): number {
  return notes.filter(isActive).length;
}

export function archivedCount(notes: readonly NoteState[]): number {
  return notes.filter(isArchived).length;
}

export function trashedCount(notes: readonly NoteState[]): number {
  return notes.filter(isTrashed).length;
}

/**
 * The listed rows after one stored note changed, as the same query listed again
 * would give them: its row replaced and moved to its sorted place, added when it
 * now matches, dropped when it no longer does (or is gone: `note` null).
 */
export function relistOneNote(
  summaries: readonly NoteSummary[],
  noteId: string,
  note: Note | null,
  folders: readonly Folder[],
  query: NoteQuery,
): NoteSummary[] {
  const listed = note && runQuery([note], folders, query).length > 0;
  return placeOneRow(
    summaries,
    noteId,
    listed ? toSummary(note, derivePreview(note.plainText)) : null,
    query.sort,
  );
}

/** The list with the note's row replaced and moved to its sorted place, or dropped (`row` null). */
export function placeOneRow(
  summaries: readonly NoteSummary[],
  noteId: string,
  row: NoteSummary | null,
  sort: NoteSort,
): NoteSummary[] {
  const rest = summaries.filter((s) => s.id !== noteId);
  if (!row) return rest;
  let low = 0;
  let high = rest.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (compareNotes(rest[mid]!, row, sort) <= 0) low = mid + 1;
    else high = mid;
  }
  rest.splice(low, 0, row);
  return rest;
}
