import { isNativeRuntime } from './runtime';

let installed = false;

function blockInsideEditor(event: Event): void {
  const target = event.target;
  const element =
    target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (element?.closest('.pane.editor')) event.preventDefault();
}

/** Inside the shell, keeps the web view's own context menu (with its inspect item) off the note editor. */
export function installEditorBrowserContextMenuBlock(): void {
  if (installed || !isNativeRuntime()) return;
  installed = true;
  document.addEventListener('contextmenu', blockInsideEditor, true);
}
