import { PersistenceError } from '../../domain/errors';
import type { NoteSummary } from '../../domain/types';

/** The reply form the store's list command is asked for. */
export const SUMMARY_COLUMNS_REPLY = 'summary-columns';

/**
 * A list of summaries as the shell sends it on request: bytes read through
 * typed arrays, with no JSON to parse.
 *
 * - 8 bytes: a zero (which no JSON text starts with), "VXSUMS", version 1;
 * - uint32 rows, folders, text bytes; 4 zero bytes;
 * - float64 columns of `rows` each: updated, created, revision, archived, trashed (NaN: none);
 * - uint32: each row's folder index, each row's id, title and preview lengths
 *   (UTF-16 code units), each folder id's length;
 * - UTF-8: every row's id, title and preview, then the folder ids.
 */
export const SUMMARY_COLUMNS_MAGIC: readonly number[] = [0, 0x56, 0x58, 0x53, 0x55, 0x4d, 0x53, 1];
export const SUMMARY_COLUMNS_HEADER_BYTES = 24;
const NUMBER_COLUMNS = 5;
const ROW_WORDS = 4;

const utf8 = new TextDecoder();

function malformed(reason: string): never {
  throw new PersistenceError(`Malformed list reply: ${reason}`);
}

function orNull(value: number): number | null {
  return Number.isNaN(value) ? null : value;
}

/** The summaries of a list reply: rows as they come, columns decoded into the same rows. */
export function decodeSummaries(reply: unknown): NoteSummary[] {
  if (Array.isArray(reply)) return reply as NoteSummary[];
  if (!(reply instanceof ArrayBuffer)) return malformed('neither rows nor columns');
  if (reply.byteLength < SUMMARY_COLUMNS_HEADER_BYTES) malformed('it is cut short');
  const magic = new Uint8Array(reply, 0, SUMMARY_COLUMNS_MAGIC.length);
  if (SUMMARY_COLUMNS_MAGIC.some((byte, i) => magic[i] !== byte)) {
    malformed('it is not a list of summaries');
  }
  const [count = 0, folderCount = 0, textBytes = 0] = new Uint32Array(reply, 8, 3);
  const wordsAt = SUMMARY_COLUMNS_HEADER_BYTES + NUMBER_COLUMNS * count * 8;
  const wordCount = ROW_WORDS * count + folderCount;
  const textAt = wordsAt + wordCount * 4;
  // Checked once here, so that the reads below stay inside the columns.
  if (textAt + textBytes !== reply.byteLength) malformed('its columns differ in length');
  const numbers = new Float64Array(reply, SUMMARY_COLUMNS_HEADER_BYTES, NUMBER_COLUMNS * count);
  const words = new Uint32Array(reply, wordsAt, wordCount);
  const text = utf8.decode(new Uint8Array(reply, textAt, textBytes));

  let rowsText = 0;
  for (let i = count; i < ROW_WORDS * count; i += 1) rowsText += words[i]!;
  const folders = new Array<string>(folderCount);
  let at = rowsText;
  for (let f = 0; f < folderCount; f += 1) {
    folders[f] = text.slice(at, (at += words[ROW_WORDS * count + f]!));
  }
  if (at !== text.length) malformed('its text and lengths differ');

  const out = new Array<NoteSummary>(count);
  at = 0;
  for (let i = 0; i < count; i += 1) {
    const l = count + i * 3;
    // Slices share the one text rather than copying it.
    const id = text.slice(at, (at += words[l]!));
    const title = text.slice(at, (at += words[l + 1]!));
    const preview = text.slice(at, (at += words[l + 2]!));
    const folderId = folders[words[i]!];
    if (folderId === undefined) malformed('a row names no folder');
    out[i] = {
      id,
      folderId,
      title,
      preview,
      updatedAt: numbers[i]!,
      createdAt: numbers[count + i]!,
      revision: numbers[2 * count + i]!,
      archivedAt: orNull(numbers[3 * count + i]!),
      trashedAt: orNull(numbers[4 * count + i]!),
    };
  }
  return out;
}
