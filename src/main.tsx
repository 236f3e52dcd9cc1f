import { StrictMode } from 'react';
import type { ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { removeBootPanesWhenShown } from './app/bootPanes';
import { readNoteWindowOpening } from './app/noteWindowOpening';
import { noteWindowIdFromAddress, pageEntryFailed } from './app/pageEntry';
import { installEditorBrowserContextMenuBlock } from './platform/blockEditorBrowserContextMenu';
import './styles/app.css';

// Each kind of window loads only its own code: a note window never
// evaluates the library window's panes, list and palette.
async function windowRoot(noteId: string | null): Promise<ReactElement> {
  if (noteId) {
    // The note is asked for while the editor's code loads; the window shows a failure.
    const opening = readNoteWindowOpening(noteId);
    opening.catch(() => undefined);
    const { NoteWindowApp } = await import('./NoteWindowApp');
    return <NoteWindowApp noteId={noteId} opening={opening} />;
  }
  const { App } = await import('./App');
  return <App />;
}

installEditorBrowserContextMenuBlock();
const root = document.getElementById('root');
if (root) {
  removeBootPanesWhenShown(root);
  windowRoot(noteWindowIdFromAddress(window.location.search)).then(
    (element) => createRoot(root).render(<StrictMode>{element}</StrictMode>),
    (error: unknown) => pageEntryFailed(root, error),
  );
}
