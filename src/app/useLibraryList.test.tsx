import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { NoteQuery, NoteSummary } from '../domain/types';
import { HeldLists } from '../storage';
import type { NotesRepository } from '../storage';
import { applyLibraryWindow, initialLibraryWindowState } from './libraryWindowState';
import { useLibraryList } from './useLibraryList';
import { createWindowStore } from './windowStore';

/**
 * A library that answers each listing only when the test says, or rejects
 * it once its lane is cancelled, as the native store does.
 */
function slowLibrary() {
  const waiting: {
    query: NoteQuery;
    lane?: string;
    answer: (rows: NoteSummary[]) => void;
    fail: (e: unknown) => void;
  }[] = [];
  const cancels: string[] = [];
  const repo = {
    changeCount: () => Promise.resolve(0),
    listNotes(query: NoteQuery, lane?: string) {
      return new Promise<NoteSummary[]>((answer, fail) => {
        waiting.push({ query, lane, answer, fail });
      });
    },
    cancelListings(lane: string) {
      cancels.push(lane);
      for (const w of waiting.filter((w) => w.lane === lane)) {
        w.fail({ code: 'cancelled', message: 'The listing was stopped' });
      }
      return Promise.resolve();
    },
  } as unknown as NotesRepository;
  return { repo, waiting, cancels };
}

const rows = (id: string) => [{ id }] as unknown as NoteSummary[];
const windowStore = () => createWindowStore(applyLibraryWindow, initialLibraryWindowState());
const settled = () => new Promise((r) => setTimeout(r, 0));

describe('listCurrent', () => {
  it('stops the listing under way when a newer one is asked, and shows no failure for it', async () => {
    const library = slowLibrary();
    const held = new HeldLists(library.repo);
    const { result } = renderHook(() => useLibraryList(windowStore()));
    const ops = result.current;

    ops.setQuery({ search: 'h' });
    const first = ops.listCurrent(held);
    await settled();
    expect(library.waiting.map((w) => w.query.search)).toEqual(['h']);
    expect(library.cancels).toEqual([]);

    ops.setQuery({ search: 'ha' });
    const second = ops.listCurrent(held);
    ops.setQuery({ search: 'har' });
    const third = ops.listCurrent(held);
    // The one under way stopped; its caller gets no list and no error.
    await expect(first).resolves.toBeNull();
    await settled();
    // Only the newest query is asked for, in the same lane.
    expect(library.waiting.map((w) => w.query.search)).toEqual(['h', 'har']);
    expect(new Set(library.waiting.map((w) => w.lane)).size).toBe(1);
    library.waiting[1]!.answer(rows('n-har'));
    await expect(second).resolves.toBeNull();
    await expect(third).resolves.toEqual(rows('n-har'));
  });

  it('still reports the failure of a listing nothing took the place of', async () => {
    const library = slowLibrary();
    const held = new HeldLists(library.repo);
    const { result } = renderHook(() => useLibraryList(windowStore()));
    const listed = result.current.listCurrent(held);
    await settled();
    library.waiting[0]!.fail(new Error('disk gone'));
    await expect(listed).rejects.toThrow('disk gone');
    expect(library.cancels).toEqual([]);
  });
});
