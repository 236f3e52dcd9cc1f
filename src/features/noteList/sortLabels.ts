import type { NoteSort } from '../../storage';

/** The sort menu's options, in menu order. */
export const SORT_OPTIONS: ReadonlyArray<{ value: NoteSort; label: string }> = [
  { value: { key: 'updatedAt', direction: 'desc' }, label: 'Newest' },
  { value: { key: 'updatedAt', direction: 'asc' }, label: 'Oldest' },
  { value: { key: 'title', direction: 'asc' }, label: 'Title A\u2013Z' },
  { value: { key: 'title', direction: 'desc' }, label: 'Title Z\u2013A' },
];

export function sortKey(sort: NoteSort): string {
  return `${sort.key}:${sort.direction}`;
}

export function sortsEqual(a: NoteSort, b: NoteSort): boolean {
  return a.key === b.key && a.direction === b.direction;
}

export function sortLabel(sort: NoteSort): string {
  return SORT_OPTIONS.find((option) => sortsEqual(option.value, sort))?.label ?? 'Sort';
}
