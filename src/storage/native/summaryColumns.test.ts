import { describe, expect, it } from 'vitest';
import { PersistenceError } from '../../domain/errors';
import type { NoteSummary } from '../../domain/types';
import { summaryColumnsBytes as columns } from '../../../test/summaryColumnsBytes';
import { decodeSummaries, SUMMARY_COLUMNS_HEADER_BYTES } from './summaryColumns';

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

// A copy of the bytes with the uint32 at `at` changed.
function withWord(bytes: ArrayBuffer, at: number, value: number): ArrayBuffer {
  const copy = bytes.slice(0);
  new DataView(copy).setUint32(at, value, true);
  return copy;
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

  // Two rows in two folders: row words at 24 + 80, folder lengths after the rows' eight.
  const good = () =>
    columns([summary({ id: 'a', archivedAt: 7 }), summary({ id: 'b', folderId: 'work' })]);
  const wordsAt = SUMMARY_COLUMNS_HEADER_BYTES + 80;
  it.each<[string, (c: ArrayBuffer) => unknown]>([
    ['a byte more at the end', (c) => new Uint8Array([...new Uint8Array(c), 0x78]).buffer],
    ['a byte less at the end', (c) => c.slice(0, c.byteLength - 1)],
    ['only part of its header', (c) => c.slice(0, 20)],
    ['another magic', (c) => withWord(c, 4, 0)],
    ['a row more than its columns hold', (c) => withWord(c, 8, 3)],
    ['a folder more than its lengths', (c) => withWord(c, 12, 3)],
    ['text longer than its lengths', (c) => withWord(c, wordsAt + 8, 0)],
    ['lengths beyond the text', (c) => withWord(c, wordsAt + 8, 40)],
    ['a folder index out of range', (c) => withWord(c, wordsAt, 2)],
    ['JSON columns of an older form', () => ({ text: '', folder: [] })],
    ['no reply', () => null],
  ])('refuses %s', (_, spoil) => {
    expect(() => decodeSummaries(spoil(good()))).toThrow(PersistenceError);
    expect(decodeSummaries(good()).map((r) => r.folderId)).toEqual(['inbox', 'work']);
  });
});
