import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../test/testShell';

afterEach(() => {
  removeFakeShell();
  document.body.innerHTML = '';
  vi.resetModules();
});

function rightClick(target: Element): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('installEditorBrowserContextMenuBlock', () => {
  // The browser case runs first: the shell case leaves its listener on the document.
  it('in a browser leaves the browser menu alone', async () => {
    const { installEditorBrowserContextMenuBlock } =
      await import('./blockEditorBrowserContextMenu');
    document.body.innerHTML = '<div class="pane editor"><p id="in">x</p></div>';
    installEditorBrowserContextMenuBlock();
    expect(rightClick(document.getElementById('in')!)).toBe(false);
  });

  it('inside the shell keeps the menu off the editor pane only', async () => {
    installFakeShell();
    const { installEditorBrowserContextMenuBlock } =
      await import('./blockEditorBrowserContextMenu');
    document.body.innerHTML =
      '<div class="pane editor"><p><b id="in">x</b></p></div><div class="pane list"><p id="out">y</p></div>';
    installEditorBrowserContextMenuBlock();
    expect(rightClick(document.getElementById('in')!)).toBe(true);
    expect(rightClick(document.getElementById('out')!)).toBe(false);
  });
});
