import { useMemo, useRef } from 'react';
import type {
  Folder,
  HeldLists,
  Id,
  LibraryCounts,
  Note,
  NoteQuery,
  NoteSummary,
} from '../storage';
import { currentQuery } from './libraryWindowState';
import type { LibraryWindowAction, LibraryWindowState, ListQuery } from './libraryWindowState';
import type { WindowStore } from './windowStore';

/** The lane of the window's own list: a newer listing stops the one under way. */
const LIST_LANE = 'note-list';

/**
 * The folder tree, the counts and the note list of a library window, in its
 * state; the listings under way are counted here.
 */
export function useLibraryList(store: WindowStore<LibraryWindowState, LibraryWindowAction>) {
  const listSequence = useRef(0);
  const listsInFlight = useRef(0);
  const lastListing = useRef<Promise<unknown>>(Promise.resolve());

  return useMemo(() => {
    const { dispatch } = store;
    return {
      query: (): Readonly<ListQuery> => store.get(),
      currentQuery: (): NoteQuery => currentQuery(store.get()),
      setQuery(changes: Partial<ListQuery>) {
        dispatch({ type: 'queryChanged', changes });
      },
      folders: (): readonly Folder[] => store.get().folders,
      setStructure(folders: Folder[], counts: LibraryCounts) {
        dispatch({ type: 'structureRead', folders, counts });
      },
      setSummaries(summaries: NoteSummary[]) {
        dispatch({ type: 'listed', summaries });
      },
      /**
       * Lists the current query; answers null when a newer listing overtook
       * it, whose failure is then no failure of this one.
       */
      async listCurrent(held: HeldLists): Promise<NoteSummary[] | null> {
        const seq = ++listSequence.current;
        listsInFlight.current += 1;
        const wanted = () => seq === listSequence.current;
        try {
          // Keys come faster than a long list is answered: the listing under
          // way stops in the store, the next waits for it to end, and one
          // overtaken while it waited asks for nothing.
          if (listsInFlight.current > 1) held.supersede(LIST_LANE);
          await lastListing.current;
          if (!wanted()) return null;
          const listing = held.list(currentQuery(store.get()), { lane: LIST_LANE, wanted });
          lastListing.current = listing.catch(() => undefined);
          try {
            const summaries = await listing;
            return wanted() ? summaries : null;
          } catch (error) {
            if (!wanted()) return null;
            throw error;
          }
        } finally {
          listsInFlight.current -= 1;
        }
      },
      /** Whether a listing is under way; it may answer without a save made meanwhile. */
      listing: () => listsInFlight.current > 0,
      listSequence: () => listSequence.current,
      /** Puts the row a save answered where the current sort places it; null drops it. */
      placeRow(noteId: Id, row: NoteSummary | null) {
        dispatch({ type: 'rowPlaced', noteId, row });
      },
      /** Puts one saved note's row where the current query places it. */
      relistOne(noteId: Id, note: Note | null) {
        dispatch({ type: 'noteRelisted', noteId, note });
      },
    };
  }, [store]);
}
