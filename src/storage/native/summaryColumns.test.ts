import { describe, expect, it } from 'vitest';
import { PersistenceError } from '../../domain/errors';
import type { NoteSummary } from '../../domain/types';
import { decodeSummaries, type SummaryColumns } from './summaryColumns';

function summary(over: Partial<NoteSummary>): NoteSummary {
  return {
    id: 'n1',
    folderId: 'inbox',
    title: 'Title',
    preview: 'Preview',
    updatedAt: 1_700_000_123_456,
    createdAt: 1_600_000_000_001,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
    ...over,
  };
}

// The columns as the shell writes them, from rows (the test's own account of the form).
function columns(rows: NoteSummary[]): SummaryColumns {
  const split = (v: number) =>
    Math.abs(v) > Number.MAX_SAFE_INTEGER
      ? [v, -1]
      : [Math.floor(v / 1e6), v - Math.floor(v / 1e6) * 1e6];
  const folders = [...new Set(rows.map((r) => r.folderId))];
  const out: SummaryColumns = {
    folders,
    folder: rows.map((r) => folders.indexOf(r.folderId)),
    lengths: rows.flatMap((r) => [r.id.length, r.title.length, r.preview.length]),
    text: rows.map((r) => r.id + r.title + r.preview).join(''),
    times: rows.flatMap((r) => [...split(r.updatedAt), ...split(r.createdAt)]),
    revision: rows.map((r) => r.revision),
    archived: [],
    trashed: [],
  };
  rows.forEach((r, i) => {
    if (r.archivedAt !== null) out.archived.push(i, ...split(r.archivedAt));
    if (r.trashedAt !== null) out.trashed.push(i, ...split(r.trashedAt));
  });
  // Through JSON, as the reply travels.
  return JSON.parse(JSON.stringify(out)) as SummaryColumns;
}

describe('decodeSummaries', () => {
  it('gives back the rows of the columns, every field and the key order', () => {
    const rows = [
      summary({ id: 'a', title: 'Ünïcödé ✓ 😀 and e\u0301', preview: '👩‍👩‍👧 family' }),
      summary({ id: 'b', folderId: 'work', title: '', preview: '', revision: 42 }),
      summary({
        id: 'c',
        title: 'Quote " backslash \\ tab \t\nline',
        archivedAt: 1_700_000_999_999,
      }),
      summary({ id: 'd', folderId: 'work', trashedAt: 5, archivedAt: 0, updatedAt: 0 }),
      summary({ id: 'e', createdAt: -1_234_567, updatedAt: 999_999 }),
      summary({ id: 'f', updatedAt: Number.MAX_SAFE_INTEGER, createdAt: 2 ** 60 }),
      summary({ id: '\u{10FFFF}\uFFFD', title: 'x'.repeat(2000) }),
    ];
    const decoded = decodeSummaries(columns(rows));
    expect(decoded).toEqual(rows);
    expect(decoded.map((r) => Object.keys(r))).toEqual(rows.map((r) => Object.keys(r)));
  });

  it('takes an empty list and rows as they come', () => {
    expect(decodeSummaries(columns([]))).toEqual([]);
    const rows = [summary({})];
    expect(decodeSummaries(rows)).toBe(rows);
  });

  const good = () => columns([summary({ id: 'a', archivedAt: 7 }), summary({ id: 'b' })]);
  it.each<[string, (c: SummaryColumns) => unknown]>([
    ['text longer than its lengths', (c) => ({ ...c, text: `${c.text}x` })],
    ['text shorter than its lengths', (c) => ({ ...c, text: c.text.slice(1) })],
    ['a row without its lengths', (c) => ({ ...c, lengths: c.lengths.slice(3) })],
    ['a row without its times', (c) => ({ ...c, times: c.times.slice(1) })],
    ['a row without its revision', (c) => ({ ...c, revision: [1] })],
    ['a folder index out of range', (c) => ({ ...c, folder: [0, 3] })],
    ['a time for a row not listed', (c) => ({ ...c, archived: [5, 0, 7] })],
    ['a time list cut short', (c) => ({ ...c, trashed: [0, 0] })],
    ['neither rows nor columns', () => ({ rows: 1 })],
    ['no reply', () => null],
  ])('refuses %s', (_, spoil) => {
    expect(() => decodeSummaries(spoil(good()))).toThrow(PersistenceError);
  });
});
