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

function list(selectedNoteId: string) {
  return (
    <NoteList
      summaries={summaries}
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
});
