import { describe, expect, it } from 'vitest';
import { scopeTitle, visibleRowRange } from './listWindow';
import { SORT_OPTIONS, sortKey, sortLabel, sortsEqual } from './sortLabels';

describe('sort labels', () => {
  it('labels the four options and anything else as Sort', () => {
    expect(SORT_OPTIONS.map((o) => [sortKey(o.value), sortLabel(o.value)])).toEqual([
      ['updatedAt:desc', 'Newest'],
      ['updatedAt:asc', 'Oldest'],
      ['title:asc', 'Title A\u2013Z'],
      ['title:desc', 'Title Z\u2013A'],
    ]);
    expect(sortLabel({ key: 'createdAt', direction: 'asc' } as never)).toBe('Sort');
    expect(
      sortsEqual({ key: 'title', direction: 'asc' }, { key: 'title', direction: 'desc' }),
    ).toBe(false);
  });
});

describe('list title', () => {
  const names = (id: string) => (id === 'f' ? 'Projects' : undefined);
  it.each([
    ['', { kind: 'all' }, 'All Notes'],
    ['', { kind: 'inbox' }, 'Inbox'],
    ['', { kind: 'archive' }, 'Archive'],
    ['', { kind: 'trash' }, 'Trash'],
    ['', { kind: 'folder', folderId: 'f' }, 'Projects'],
    ['', { kind: 'folder', folderId: 'gone' }, 'Notes'],
    ['  ', { kind: 'trash' }, 'Search results'],
  ])('search %j in %j', (search, scope, expected) => {
    expect(scopeTitle(search, scope, names)).toBe(expected);
  });
});

describe('visible rows', () => {
  it('renders the rows in view plus a margin', () => {
    expect(visibleRowRange(0, 500, 100, 100_000)).toEqual({ start: 0, end: 14 });
    expect(visibleRowRange(50_000, 500, 100, 100_000)).toEqual({ start: 492, end: 514 });
    expect(visibleRowRange(9_999_900, 500, 100, 100_000)).toEqual({ start: 99_991, end: 100_000 });
    expect(visibleRowRange(0, 500, 100, 3)).toEqual({ start: 0, end: 3 });
  });
});
