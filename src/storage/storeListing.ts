import { folderScopeIds, INBOX_ROLE } from '../domain/folders';
import type { Folder, Note, NoteQuery, NoteSort, NoteSummary } from '../domain/types';

/*
 * The native store's listing rules, for rows the interface places itself in
 * answers the store gave: they must land where the store would list them, so
 * they follow the store's own rules, not the interface's (whose title order
 * and tie-breaks differ).
 */

// UTF-8 byte order is code point order: a surrogate (a code point above
// U+FFFF) comes after every other code unit.
const codePointRank = (unit: number) =>
  unit < 0xd800 ? unit : unit >= 0xe000 ? unit - 0x800 : unit + 0x2000;

/** Two strings in the order of their UTF-8 bytes. */
export function compareUtf8(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return codePointRank(x) - codePointRank(y);
  }
  return a.length - b.length;
}

type Ordered = Pick<NoteSummary, 'id' | 'title' | 'updatedAt'>;

/**
 * The store's order of notes: the lower-cased title by its bytes (title
 * sort only), then the updated time, then the id, the whole reversed for
 * the descending direction. Null for a sort key the store does not know.
 */
export function storeOrder(sort: NoteSort): ((a: Ordered, b: Ordered) => number) | null {
  const sign = sort.direction === 'asc' ? 1 : sort.direction === 'desc' ? -1 : 0;
  if (sign === 0) return null;
  const byId = (a: Ordered, b: Ordered) => a.updatedAt - b.updatedAt || compareUtf8(a.id, b.id);
  if (sort.key === 'updatedAt') return (a, b) => sign * byId(a, b);
  if (sort.key !== 'title') return null;
  return (a, b) => sign * (compareUtf8(a.title.toLowerCase(), b.title.toLowerCase()) || byId(a, b));
}

// The store's white space: ASCII's and Unicode's White_Space characters.
const isWhiteSpace = (c: number) =>
  c < 0x80
    ? (c >= 0x09 && c <= 0x0d) || c === 0x20
    : c === 0x85 ||
      c === 0xa0 ||
      c === 0x1680 ||
      (c >= 0x2000 && c <= 0x200a) ||
      c === 0x2028 ||
      c === 0x2029 ||
      c === 0x202f ||
      c === 0x205f ||
      c === 0x3000;

function trimWhiteSpace(text: string): string {
  const points = [...text];
  let begin = 0;
  let end = points.length;
  while (begin < end && isWhiteSpace(points[begin]!.codePointAt(0)!)) begin++;
  while (end > begin && isWhiteSpace(points[end - 1]!.codePointAt(0)!)) end--;
  return points.slice(begin, end).join('');
}

const PREVIEW_LIMIT = 160;

/**
 * The store's preview of a note's plain text: white space runs made one
 * space and trimmed, at most 160 characters (code points), else the first
 * 159 and an ellipsis.
 */
export function storePreview(plainText: string): string {
  const out: string[] = [];
  let pendingSpace = false;
  for (const point of plainText) {
    if (out.length > PREVIEW_LIMIT) break;
    if (isWhiteSpace(point.codePointAt(0)!)) {
      pendingSpace = out.length > 0;
      continue;
    }
    if (pendingSpace) {
      pendingSpace = false;
      out.push(' ');
      if (out.length > PREVIEW_LIMIT) break;
    }
    out.push(point);
  }
  if (out.length <= PREVIEW_LIMIT) return out.join('');
  return `${out.slice(0, PREVIEW_LIMIT - 1).join('')}\u2026`;
}

/** The note's row as the store lists it. */
export function storeSummary(note: Note): NoteSummary {
  return {
    id: note.id,
    folderId: note.folderId,
    title: note.title,
    preview: storePreview(note.plainText),
    updatedAt: note.updatedAt,
    createdAt: note.createdAt,
    revision: note.revision,
    archivedAt: note.archivedAt ?? null,
    trashedAt: note.trashedAt ?? null,
  };
}

/** Whether the query's scope needs the folder tree to tell its notes. */
export function scopeNeedsFolders(query: NoteQuery): boolean {
  const widened = query.searchScope === 'all' && typeof query.search === 'string';
  return !widened && (query.scope.kind === 'inbox' || query.scope.kind === 'folder');
}

/**
 * Whether the store lists the note for the query: its search (lower-cased
 * title and plain text holding the lower-cased, trimmed search text), then
 * its scope, widened to the whole library when searching all notes.
 */
export function storeListsNote(note: Note, query: NoteQuery, folders: readonly Folder[]): boolean {
  if (typeof query.search === 'string') {
    const needle = trimWhiteSpace(query.search.toLowerCase());
    if (needle !== '') {
      const haystack = `${note.title.toLowerCase()}\n${note.plainText.toLowerCase()}`;
      if (!haystack.includes(needle)) return false;
    }
  }
  const trashed = note.trashedAt != null;
  const archived = note.archivedAt != null;
  const kind = query.scope.kind;
  if (query.searchScope === 'all' && typeof query.search === 'string') {
    if (kind === 'archive') return archived && !trashed;
    if (kind === 'trash') return trashed;
    return !archived && !trashed;
  }
  if (trashed) return kind === 'trash';
  if (archived) return kind === 'archive';
  switch (query.scope.kind) {
    case 'all':
      return true;
    case 'inbox': {
      const inbox = folders.find((f) => f.protectedRole === INBOX_ROLE);
      return inbox !== undefined && note.folderId === inbox.id;
    }
    case 'folder':
      return folderScopeIds(folders, query.scope.folderId).has(note.folderId);
    default:
      return false;
  }
}

/** One note changed since a store answer: `note` null when it is gone. */
export interface NoteChange {
  id: string;
  note: Note | null;
}

/** One note's row as an answer now takes it: null when the answer no longer lists it. */
export interface PlacedRow {
  id: string;
  row: NoteSummary | null;
}

/**
 * A store answer after some notes changed, as the store would answer it:
 * their rows dropped, and placed again where the store's order puts them
 * when the answer lists them. Null when the store's order for the sort is
 * not known here.
 */
export function placeInStore(
  summaries: readonly NoteSummary[],
  placed: readonly PlacedRow[],
  sort: NoteSort,
): NoteSummary[] | null {
  const order = storeOrder(sort);
  if (!order) return null;
  const ids = new Set(placed.map((p) => p.id));
  const rest = summaries.filter((s) => !ids.has(s.id));
  const rows: NoteSummary[] = [];
  for (const p of placed) if (p.row) rows.push(p.row);
  if (rows.length === 0) return rest;
  rows.sort(order);
  // Both in the store's order: one merge.
  const out: NoteSummary[] = new Array<NoteSummary>(rest.length + rows.length);
  let i = 0;
  let j = 0;
  for (let k = 0; k < out.length; k++) {
    out[k] =
      j < rows.length && (i >= rest.length || order(rows[j]!, rest[i]!) <= 0)
        ? rows[j++]!
        : rest[i++]!;
  }
  return out;
}

/**
 * A store answer for the query after some notes changed, each placed by the
 * store's rules for whether the query lists it.
 */
export function relistInStore(
  summaries: readonly NoteSummary[],
  changes: readonly NoteChange[],
  folders: readonly Folder[],
  query: NoteQuery,
): NoteSummary[] | null {
  // The last change of a note is its state now.
  const latest = new Map(changes.map((c) => [c.id, c.note]));
  const placed = [...latest].map(([id, note]) => ({
    id,
    row: note && storeListsNote(note, query, folders) ? storeSummary(note) : null,
  }));
  return placeInStore(summaries, placed, query.sort);
}
