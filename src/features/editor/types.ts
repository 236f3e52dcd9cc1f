import type { EditorDocument } from '../../domain/types';

/** The save scheduler's report for a note, as the toolbar shows it. */
export type SaveStatus = 'idle' | 'editing' | 'saving' | 'saved' | 'failed';

/** A note's title and document as one version holds them. */
export interface NoteVersion {
  title: string;
  content: EditorDocument;
}

/**
 * A newer stored version of the open note, taken into the editor in place:
 * the user's caret, focus and unsaved changes stay.
 */
export interface IncomingVersion {
  /** The stored version the editor's own changes started from. */
  base: NoteVersion;
  /** The newer stored version. */
  stored: NoteVersion;
  /** Asked right before it is taken in: false when it no longer applies. */
  applies(): boolean;
  /** What came of it. */
  settle(outcome: IncomingOutcome): void;
}

/**
 * `taken`: the editor now shows the stored version, with the user's own
 * changes on top when `own` is set. `kept`: both changed the same place, and
 * the editor kept the user's version untouched.
 */
export type IncomingOutcome =
  { kind: 'taken'; title: string; content: EditorDocument; own: boolean } | { kind: 'kept' };
