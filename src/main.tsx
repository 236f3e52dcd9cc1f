import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { removeBootPanesWhenShown } from './app/bootPanes';
import { noteWindowIdFromAddress } from './app/pageEntry';
import { NoteWindowApp } from './NoteWindowApp';
import { installEditorBrowserContextMenuBlock } from './platform/blockEditorBrowserContextMenu';
import './styles/app.css';

installEditorBrowserContextMenuBlock();
const noteId = noteWindowIdFromAddress(window.location.search);
const root = document.getElementById('root');
if (root) {
  removeBootPanesWhenShown(root);
  createRoot(root).render(
    <StrictMode>{noteId ? <NoteWindowApp noteId={noteId} /> : <App />}</StrictMode>,
  );
}
