import type { Folder, Id, Note, NotesRepository, UiPreferences } from '../storage';
import { openRepository } from './useRepositoryStartup';

/** What a note window shows first: its library, preferences, note and folders. */
export interface NoteWindowOpening {
  repo: NotesRepository;
  prefs: UiPreferences | null;
  stored: Note | null;
  folders: Folder[];
}

/**
 * Opens the library and asks for the window's first reads together: the page
 * sends them as soon as it runs, while the editor's code is still loading, and
 * the store answers them in order.
 */
export async function readNoteWindowOpening(noteId: Id): Promise<NoteWindowOpening> {
  const repo = await openRepository();
  const [prefs, stored, folders] = await Promise.all([
    repo.getPreferences(),
    repo.getNote(noteId),
    repo.listFolders(),
  ]);
  return { repo, prefs, stored, folders };
}
