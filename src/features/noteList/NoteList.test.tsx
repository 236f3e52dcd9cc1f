import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { NoteSummary } from '../../domain/types';
import { NoteList } from './NoteList';

const summaries: NoteSummary[] = Array.from({ length: 300 }, (_, i) => ({
  id: `n${i}`,
  folderId: 'f',
  title: `Note ${i}`,
  preview: `Body ${i}`,
  updatedAt: 10_000 - i,
  createdAt: 1,
  revision: 1,
  archivedAt: null,
  trashedAt: null,
}));

function list(selectedNoteId: string, listedFor = 'all', rows = summaries) {
  return (
    <NoteList
      summaries={rows}
      listedFor={listedFor}
      folders={[]}
      scope={{ kind: 'all' }}
      search=""
      searchScope="current"
      sort={{ key: 'updatedAt', direction: 'desc' }}
      selectedNoteId={selectedNoteId}
      onSelect={() => undefined}
      onCreate={() => undefined}
      onSort={() => undefined}
      onSearchScope={() => undefined}
      onNoteMenu={() => undefined}
    />
  );
}

describe('note list rows', () => {
  it('a scroll shows other notes in the same row elements, the selection following its note', () => {
    const { container } = render(list('n102'));
    const rows = () => [...container.querySelectorAll<HTMLElement>('.pane.list .row.note')];
    const ids = () => rows().map((row) => row.dataset.noteId);
    const before = rows();
    expect(ids()[0]).toBe('n0');
    const scroller = container.querySelector<HTMLElement>('.scrolls')!;
    // The fallback row height (92 px): row 100 at the top.
    Object.defineProperty(scroller, 'scrollTop', { value: 100 * 92, configurable: true });
    fireEvent.scroll(scroller);
    const after = rows();
    expect(ids()).toContain('n100');
    expect(ids()).not.toContain('n0');
    expect(after.length).toBeGreaterThan(0);
    after.slice(0, before.length).forEach((row, i) => expect(row).toBe(before[i]));
    const on = container.querySelectorAll('.row.note.on');
    expect([...on].map((row) => row.getAttribute('data-note-id'))).toEqual(['n102']);
    expect(on[0]?.querySelector('.name')?.textContent).toBe('Note 102');
    expect(on[0]?.querySelector('.preview')?.textContent).toBe('Body 102');
  });

  it('a new scope or search starts at its first row; a refreshed list keeps its place', () => {
    const { container, rerender } = render(list('n0'));
    const scroller = container.querySelector<HTMLElement>('.scrolls')!;
    let top = 0;
    Object.defineProperty(scroller, 'scrollTop', {
      get: () => top,
      set: (value: number) => (top = value),
      configurable: true,
    });
    const firstShown = () =>
      container.querySelector<HTMLElement>('.pane.list .row.note')?.dataset.noteId;
    top = 150 * 92;
    fireEvent.scroll(scroller);
    expect(firstShown()).not.toBe('n0');
    // The same list again, one row changed (a save): the place stays.
    rerender(
      list(
        'n0',
        'all',
        summaries.map((n, i) => (i === 3 ? { ...n, title: 'Saved' } : n)),
      ),
    );
    expect(top).toBe(150 * 92);
    expect(firstShown()).not.toBe('n0');
    // The answer to a search: from its top.
    const found = summaries.filter((n) => n.title.includes('1'));
    rerender(list('n0', 'search:1', found));
    expect(top).toBe(0);
    expect(firstShown()).toBe(found[0]!.id);
    top = 40 * 92;
    fireEvent.scroll(scroller);
    // Back to the whole list: from its top again.
    rerender(list('n0', 'all'));
    expect(top).toBe(0);
    expect(firstShown()).toBe('n0');
  });
});
