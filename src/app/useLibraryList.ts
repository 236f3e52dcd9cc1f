import { useMemo, useRef, useState } from 'react';
import { placeOneRow, relistOneNote } from '../storage';
import type {
  Folder,
  HeldLists,
  Id,
  LibraryCounts,
  Note,
  NoteQuery,
  NoteScope,
  NoteSort,
  NoteSummary,
  SearchScope,
} from '../storage';
import { DEFAULT_SORT } from './noteSelection';

/** What the note list shows: the query, its answer and the selected note. */
export interface ListQuery {
  scope: NoteScope;
  search: string;
  searchScope: SearchScope;
  sort: NoteSort;
  selectedNoteId: Id | null;
}

export interface LibraryListState extends ListQuery {
  folders: Folder[];
  counts: LibraryCounts | null;
  summaries: NoteSummary[];
  /** The scope and search the summaries answer: a new one is a new list, shown from its top. */
  listedFor: string;
}

/** The part of a query that makes a new list rather than a refreshed one. */
export function listIdentity(q: Pick<ListQuery, 'scope' | 'search' | 'searchScope'>): string {
  return JSON.stringify([q.scope, q.search, q.search === '' ? null : q.searchScope]);
}

export const initialLibraryList = (): LibraryListState => ({
  scope: { kind: 'all' },
  search: '',
  searchScope: 'current',
  sort: { ...DEFAULT_SORT },
  selectedNoteId: null,
  folders: [],
  counts: null,
  summaries: [],
  listedFor: '',
});

/**
 * The folder tree, the counts and the note list of a library window. The
 * query is also kept where actions read it while they wait, ahead of the
 * next render.
 */
export function useLibraryList(mounted: { readonly current: boolean }) {
  const [list, setList] = useState<LibraryListState>(initialLibraryList);
  const query = useRef<ListQuery>(initialLibraryList());
  const foldersRef = useRef<Folder[]>([]);
  const listSequence = useRef(0);
  const listsInFlight = useRef(0);
  const lastListing = useRef<Promise<unknown>>(Promise.resolve());

  const ops = useMemo(() => {
    const change = (changes: Partial<LibraryListState>) => {
      if (mounted.current) setList((s) => ({ ...s, ...changes }));
    };
    const currentQuery = (): NoteQuery => {
      const q = query.current;
      const asked: NoteQuery = { scope: q.scope, searchScope: q.searchScope, sort: q.sort };
      if (q.search !== '') asked.search = q.search;
      return asked;
    };
    return {
      query: (): Readonly<ListQuery> => query.current,
      currentQuery,
      setQuery(changes: Partial<ListQuery>) {
        Object.assign(query.current, changes);
        change(changes);
      },
      /** Writes the query that actions read, ahead of what the window shows. */
      aim(changes: Partial<ListQuery>) {
        Object.assign(query.current, changes);
      },
      /** The folder tree as last read, ahead of what the window shows. */
      folders: (): readonly Folder[] => foldersRef.current,
      setStructure(folders: Folder[], counts: LibraryCounts) {
        foldersRef.current = folders;
        change({ folders, counts });
      },
      setSummaries(summaries: NoteSummary[]) {
        change({ summaries, listedFor: listIdentity(query.current) });
      },
      /** Lists the current query; answers null when a newer listing overtook it. */
      async listCurrent(held: HeldLists): Promise<NoteSummary[] | null> {
        const seq = ++listSequence.current;
        listsInFlight.current += 1;
        try {
          // Keys come faster than a long list is answered: one listing at a
          // time, and one overtaken while it waited asks for nothing.
          await lastListing.current;
          if (seq !== listSequence.current) return null;
          const listing = held.list(currentQuery());
          lastListing.current = listing.catch(() => undefined);
          const summaries = await listing;
          return seq === listSequence.current ? summaries : null;
        } finally {
          listsInFlight.current -= 1;
        }
      },
      /** Whether a listing is under way; it may answer without a save made meanwhile. */
      listing: () => listsInFlight.current > 0,
      listSequence: () => listSequence.current,
      /** Puts the row a save answered where the current sort places it; null drops it. */
      placeRow(noteId: Id, row: NoteSummary | null) {
        const { sort } = query.current;
        if (!mounted.current) return;
        setList((s) => ({ ...s, summaries: placeOneRow(s.summaries, noteId, row, sort) }));
      },
      /** Puts one saved note's row where the current query places it. */
      relistOne(noteId: Id, note: Note | null) {
        const asked = currentQuery();
        if (!mounted.current) return;
        setList((s) => ({
          ...s,
          summaries: relistOneNote(s.summaries, noteId, note, s.folders, asked),
        }));
      },
    };
  }, [mounted]);

  return { list, ops };
}
