import { PersistenceError } from '../../domain/errors';
import type { NoteSummary } from '../../domain/types';

/** The reply form the store's list command is asked for. */
export const SUMMARY_COLUMNS_REPLY = 'summary-columns';

/**
 * A list of summaries as the shell sends it on request: every row's id, title
 * and preview in one string, cut by their lengths (UTF-16 code units), and
 * each time as hi * 1 000 000 + lo (lo -1: hi is the whole time), so that the
 * parse makes a few values instead of four strings per row.
 */
export interface SummaryColumns {
  folders: string[];
  folder: number[];
  lengths: number[];
  text: string;
  times: number[];
  revision: number[];
  /** Row, hi, lo of each row with the time; the other rows have none. */
  archived: number[];
  trashed: number[];
}

const SPLIT = 1_000_000;

function time(hi: number, lo: number): number {
  return lo < 0 ? hi : hi * SPLIT + lo;
}

function malformed(reason: string): never {
  throw new PersistenceError(`Malformed list reply: ${reason}`);
}

function marks(
  out: NoteSummary[],
  list: number[],
  set: (row: NoteSummary, at: number) => void,
): void {
  if (list.length % 3 !== 0) malformed('a time list is cut short');
  for (let i = 0; i < list.length; i += 3) {
    const row = out[list[i]!];
    if (row === undefined) malformed('a time names no row');
    set(row, time(list[i + 1]!, list[i + 2]!));
  }
}

/** The summaries of a list reply: rows as they come, columns decoded into the same rows. */
export function decodeSummaries(reply: unknown): NoteSummary[] {
  if (Array.isArray(reply)) return reply as NoteSummary[];
  if (typeof reply !== 'object' || reply === null || !('text' in reply)) {
    return malformed('neither rows nor columns');
  }
  const { folders, folder, lengths, text, times, revision, archived, trashed } =
    reply as SummaryColumns;
  const count = folder.length;
  // Checked once here, so that the loop's reads below stay inside the columns.
  if (lengths.length !== count * 3 || times.length !== count * 4 || revision.length !== count) {
    malformed('its columns differ in length');
  }
  const out = new Array<NoteSummary>(count);
  let at = 0;
  for (let i = 0; i < count; i += 1) {
    const l = i * 3;
    const t = i * 4;
    // Slices share the one text rather than copying it.
    const id = text.slice(at, (at += lengths[l]!));
    const title = text.slice(at, (at += lengths[l + 1]!));
    const preview = text.slice(at, (at += lengths[l + 2]!));
    const folderId = folders[folder[i]!];
    if (folderId === undefined) malformed('a row names no folder');
    out[i] = {
      id,
      folderId,
      title,
      preview,
      updatedAt: time(times[t]!, times[t + 1]!),
      createdAt: time(times[t + 2]!, times[t + 3]!),
      revision: revision[i]!,
      archivedAt: null,
      trashedAt: null,
    };
  }
  if (at !== text.length) malformed('its text and lengths differ');
  marks(out, archived, (row, value) => {
    row.archivedAt = value;
  });
  marks(out, trashed, (row, value) => {
    row.trashedAt = value;
  });
  return out;
}
