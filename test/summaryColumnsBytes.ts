import type { NoteSummary } from '../src/domain/types';
import {
  SUMMARY_COLUMNS_HEADER_BYTES,
  SUMMARY_COLUMNS_MAGIC,
} from '../src/storage/native/summaryColumns';

// The bytes as the shell writes them, from rows (the test's own account of the form).
export function summaryColumnsBytes(rows: NoteSummary[]): ArrayBuffer {
  const folders = [...new Set(rows.map((r) => r.folderId))];
  const n = rows.length;
  const text = new TextEncoder().encode(
    rows.map((r) => r.id + r.title + r.preview).join('') + folders.join(''),
  );
  const wordsAt = SUMMARY_COLUMNS_HEADER_BYTES + 5 * n * 8;
  const textAt = wordsAt + (4 * n + folders.length) * 4;
  const bytes = new ArrayBuffer(textAt + text.length);
  new Uint8Array(bytes).set(SUMMARY_COLUMNS_MAGIC);
  new Uint32Array(bytes, 8, 3).set([n, folders.length, text.length]);
  const numbers = new Float64Array(bytes, SUMMARY_COLUMNS_HEADER_BYTES, 5 * n);
  const words = new Uint32Array(bytes, wordsAt, 4 * n + folders.length);
  rows.forEach((r, i) => {
    const values = [r.updatedAt, r.createdAt, r.revision, r.archivedAt, r.trashedAt];
    values.forEach((v, c) => (numbers[c * n + i] = v ?? NaN));
    words[i] = folders.indexOf(r.folderId);
    words.set([r.id.length, r.title.length, r.preview.length], n + 3 * i);
  });
  words.set(
    folders.map((f) => f.length),
    4 * n,
  );
  new Uint8Array(bytes, textAt).set(text);
  return bytes;
}
