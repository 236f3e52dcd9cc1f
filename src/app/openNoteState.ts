import type { IncomingVersion } from '../features/editor';
import type { Id, Note } from '../storage';
import type { SaveStatus } from './saveScheduler';

/** The note a window shows in its editor and how its saving goes. */
export interface OpenNoteState {
  note: Note | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  /** Raised to mount the editor afresh on a note loaded again. */
  editorVersion: number;
  /** A newer stored version for the editor to take in where the user stands. */
  incoming: IncomingVersion | null;
}

export const initialOpenNote = (): OpenNoteState => ({
  note: null,
  saveStatus: 'idle',
  saveError: null,
  editorVersion: 0,
  incoming: null,
});

/** What happens to a window's open note. */
export type OpenNoteAction =
  /** A stored note, or its draft over it, shown with its save status. */
  | { type: 'shown'; note: Note; saveStatus: SaveStatus; saveError: Error | null }
  /** A newer stored version offered to the editor of the note it belongs to. */
  | { type: 'offered'; noteId: Id; incoming: IncomingVersion }
  /** The offer answered: it is no longer pending. */
  | { type: 'settled'; incoming: IncomingVersion }
  /** The editor took a stored version in: the note shown as it now stands. */
  | { type: 'takenIn'; note: Note; saveStatus: SaveStatus; saveError: Error | null }
  | { type: 'cleared'; resetStatus: boolean }
  | { type: 'saveStatus'; status: SaveStatus; error: Error | null }
  | { type: 'edited'; noteId: Id; title: string }
  | { type: 'moved'; noteId: Id; folderId: Id }
  | { type: 'remounted' };

/** The open note after one action; the same object when nothing changed. */
export function applyOpenNote(s: OpenNoteState, action: OpenNoteAction): OpenNoteState {
  switch (action.type) {
    case 'shown':
      return {
        ...s,
        note: action.note,
        saveStatus: action.saveStatus,
        saveError: action.saveError,
        incoming: null,
      };
    case 'offered':
      return s.note?.id === action.noteId ? { ...s, incoming: action.incoming } : s;
    case 'settled':
      return s.incoming === action.incoming ? { ...s, incoming: null } : s;
    case 'takenIn':
      return s.note?.id === action.note.id
        ? { ...s, note: action.note, saveStatus: action.saveStatus, saveError: action.saveError }
        : s;
    case 'cleared':
      return action.resetStatus
        ? { ...s, note: null, saveStatus: 'idle', saveError: null, incoming: null }
        : { ...s, note: null, incoming: null };
    case 'saveStatus':
      // Every keystroke reports "editing" again: only a change renders.
      return s.saveStatus === action.status && s.saveError === action.error
        ? s
        : { ...s, saveStatus: action.status, saveError: action.error };
    case 'edited':
      return s.note?.id === action.noteId &&
        (s.note.title !== action.title || s.saveStatus !== 'editing')
        ? { ...s, note: { ...s.note, title: action.title }, saveStatus: 'editing' }
        : s;
    case 'moved':
      return s.note?.id === action.noteId
        ? { ...s, note: { ...s.note, folderId: action.folderId } }
        : s;
    case 'remounted':
      return { ...s, editorVersion: s.editorVersion + 1, incoming: null };
  }
}
