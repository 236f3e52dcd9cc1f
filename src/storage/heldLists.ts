import type { NoteQuery, NoteScope, NoteSort, NoteSummary } from '../domain/types';
import type { LibraryCounts, NotesRepository } from './repository';

/** Whole answers a window keeps for reuse: its list's and the palette's. */
const HELD_ANSWERS = 2;

/** The query as a key; the search scope counts only with a search. */
export function listKey(query: NoteQuery): string {
  const search = query.search ?? '';
  return JSON.stringify([
    query.scope,
    query.sort,
    search,
    search === '' ? null : (query.searchScope ?? null),
  ]);
}

interface HeldAnswer {
  key: string;
  count: number;
  query: NoteQuery;
  summaries: NoteSummary[];
}

const unsearched = (query: NoteQuery) => (query.search ?? '') === '';

/** How many active notes a scope lists without a search; null for the Archive and the Trash. */
function activeInScope(scope: NoteScope, counts: LibraryCounts): number | null {
  switch (scope.kind) {
    case 'all':
      return counts.all;
    case 'inbox':
      return counts.inbox;
    case 'folder':
      return counts.byFolder[scope.folderId] ?? null;
    case 'archive':
    case 'trash':
      return null;
  }
}
const listsActiveNotes = (scope: NoteScope) => scope.kind !== 'archive' && scope.kind !== 'trash';

// Ids in UTF-8 byte order, which is code point order: a surrogate (a code
// point above U+FFFF) comes after every other code unit.
const codePointRank = (unit: number) =>
  unit < 0xd800 ? unit : unit >= 0xe000 ? unit - 0x800 : unit + 0x2000;
function compareIds(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return codePointRank(x) - codePointRank(y);
  }
  return a.length - b.length;
}

/**
 * The library's own order of notes by updated time: the time, then the id,
 * the whole reversed for the descending direction.
 */
export function storeOrderByUpdated(direction: NoteSort['direction']) {
  const sign = direction === 'asc' ? 1 : -1;
  return (a: NoteSummary, b: NoteSummary) =>
    sign * (a.updatedAt - b.updatedAt || compareIds(a.id, b.id));
}

/**
 * The listings of one window, each answer kept with the library's change
 * count read just before it was asked: while the count stays the same, the
 * same query is answered from it without asking the library again, and so
 * is All Notes from a held answer that lists every active note in another
 * scope or order.
 */
export class HeldLists {
  private held: HeldAnswer[] = [];

  constructor(private readonly repo: NotesRepository) {}

  async list(query: NoteQuery): Promise<NoteSummary[]> {
    const count = await this.count();
    if (count === null) return this.repo.listNotes(query);
    const key = listKey(query);
    const held = this.held.find((h) => h.key === key && h.count === count);
    if (held) return held.summaries;
    const summaries = (await this.fromHeld(query, count)) ?? (await this.repo.listNotes(query));
    this.hold({ key, count, query, summaries });
    return summaries;
  }

  private async count(): Promise<number | null> {
    return this.repo.changeCount ? this.repo.changeCount().catch(() => null) : null;
  }

  private hold(answer: HeldAnswer) {
    // Answers of an older count can never be reused again.
    this.held = [
      answer,
      ...this.held.filter((h) => h.key !== answer.key && h.count === answer.count),
    ].slice(0, HELD_ANSWERS);
  }

  /**
   * All Notes without a search, by updated time, from a held answer of the
   * same count that lists the same notes: All Notes in another order, or a
   * scope that holds every active note, as the counts read at that same
   * count tell.
   */
  private async fromHeld(query: NoteQuery, count: number): Promise<NoteSummary[] | null> {
    if (query.scope.kind !== 'all' || !unsearched(query) || query.sort.key !== 'updatedAt')
      return null;
    const candidates = this.held.filter(
      (h) => h.count === count && unsearched(h.query) && listsActiveNotes(h.query.scope),
    );
    if (candidates.length === 0) return null;
    let source = candidates.find((h) => h.query.scope.kind === 'all');
    if (!source) {
      const counts = await this.repo.counts().catch(() => null);
      // The counts belong to the held answers only if nothing was written meanwhile.
      if (!counts || (await this.count()) !== count) return null;
      source = candidates.find((h) => activeInScope(h.query.scope, counts) === counts.all);
    }
    if (!source) return null;
    const { sort } = source.query;
    if (sort.key === query.sort.key && sort.direction === query.sort.direction)
      return source.summaries;
    return [...source.summaries].sort(storeOrderByUpdated(query.sort.direction));
  }
}
