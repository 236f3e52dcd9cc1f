import type { NoteQuery, NoteSummary } from '../domain/types';
import type { NotesRepository } from './repository';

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
  summaries: NoteSummary[];
}

/**
 * The listings of one window, each answer kept with the library's change
 * count read just before it was asked: while the count stays the same, the
 * same query is answered from it without asking the library again.
 */
export class HeldLists {
  private held: HeldAnswer[] = [];

  constructor(private readonly repo: NotesRepository) {}

  async list(query: NoteQuery): Promise<NoteSummary[]> {
    const count = this.repo.changeCount ? await this.repo.changeCount().catch(() => null) : null;
    if (count === null) return this.repo.listNotes(query);
    const key = listKey(query);
    const held = this.held.find((h) => h.key === key && h.count === count);
    if (held) return held.summaries;
    const summaries = await this.repo.listNotes(query);
    // Answers of an older count can never be reused again.
    this.held = [
      { key, count, summaries },
      ...this.held.filter((h) => h.key !== key && h.count === count),
    ].slice(0, HELD_ANSWERS);
    return summaries;
  }
}
