import { pickTextFile, saveTextFile } from '../platform/files';
import { derivePlainText, docToHtml, migrateLegacyState, noteToHtmlDocument } from '../storage';
import type { Id, PortableLibrary } from '../storage';
import {
  legacyImportMessage,
  libraryExportFileName,
  missingFilesWarning,
  noteClipboardText,
  noteHtmlFileName,
} from './fileNames';
import { errorMessage } from './notices';
import type { LibraryWindowActions, LibraryWindowState } from './useLibraryWindow';

export type LibraryFlows = ReturnType<typeof libraryFlows>;

/** The library window's file and clipboard flows, over the controller's actions. */
export function libraryFlows(actions: LibraryWindowActions) {
  const exportLibraryJson = async () => {
    const { missingAttachmentFiles: missing, ...library } = await actions.exportLibrary();
    const saved = await saveTextFile(
      libraryExportFileName(new Date()),
      JSON.stringify(library, null, 2),
    );
    // The file is written all the same; the user learns which pictures it lacks.
    if (saved && missing && missing.length > 0) actions.warn(missingFilesWarning(missing));
  };

  const importLibraryJson = async () => {
    try {
      // A library file may be gigabytes: where the store reads it itself,
      // its text never comes into the page.
      if (actions.importsLibraryFiles()) {
        await actions.importLibraryFile();
        return;
      }
      const text = await pickTextFile();
      if (text === null) return;
      await actions.importLibrary(JSON.parse(text) as PortableLibrary);
    } catch (error) {
      window.alert(`Import failed: ${errorMessage(error)}`);
    }
  };

  const importLegacy = async () => {
    try {
      const text = await pickTextFile('importLegacy');
      if (text === null) return;
      const { library, warnings } = migrateLegacyState(text, Date.now());
      const report = await actions.importLibrary(library);
      window.alert(legacyImportMessage(report.importedNotes, warnings));
    } catch (error) {
      window.alert(`Legacy import failed: ${errorMessage(error)}`);
    }
  };

  const exportNoteHtmlById = async (noteId: Id) => {
    await actions.flushAll();
    const library = await actions.exportLibrary();
    const note = library.notes.find((n) => n.id === noteId);
    if (!note) return;
    const images = new Map<string, string>();
    for (const link of library.noteAttachments) {
      if (link.noteId !== noteId) continue;
      const attachment = library.attachments.find((a) => a.id === link.attachmentId);
      if (attachment)
        images.set(attachment.id, `data:${attachment.mediaType};base64,${attachment.dataBase64}`);
    }
    const page = noteToHtmlDocument(note.title, docToHtml(note.content, images));
    await saveTextFile(noteHtmlFileName(note.title), page, 'text/html', 'exportNoteHtml');
  };

  return { exportLibraryJson, importLibraryJson, importLegacy, exportNoteHtmlById };
}

/** Copies the open note as text: its live draft, not the text last loaded. */
export async function copyNoteText(
  state: LibraryWindowState,
  actions: LibraryWindowActions,
): Promise<void> {
  const note = state.currentNote;
  if (state.status !== 'ready' || !note) return;
  const draft = actions.liveDraft(note.id) ?? note;
  await navigator.clipboard.writeText(
    noteClipboardText(draft.title, derivePlainText(draft.content)),
  );
}
