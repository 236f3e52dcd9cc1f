import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { installEditorBrowserContextMenuBlock } from './platform/blockEditorBrowserContextMenu';
import './styles/app.css';

// A note window's address carries ?noteWindow=<id>; its root joins here.
installEditorBrowserContextMenuBlock();
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
