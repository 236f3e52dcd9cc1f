import type { Note } from '../storage';
import type { SaveScheduler } from './saveScheduler';

/**
 * The note a window shows after reading it from the store: the stored note,
 * with the title and content of its unsaved draft when there is one. Primes
 * the scheduler with the stored revision; a pending draft keeps the revision
 * it was based on.
 */
export function shownNote(scheduler: SaveScheduler | null, stored: Note): Note {
  const draft = scheduler?.isDirty(stored.id) ? scheduler.getDraft(stored.id) : null;
  const shown: Note = draft ? { ...stored, title: draft.title, content: draft.content } : stored;
  scheduler?.prime(stored.id, stored.revision, shown.title, shown.content);
  return shown;
}
