import { afterEach, describe, expect, it } from 'vitest';
import { removeBootPanesWhenShown } from './bootPanes';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function page() {
  document.body.innerHTML =
    '<div class="boot-panes"><div></div></div><div id="root"><div class="boot-loading"></div></div>';
  return document.getElementById('root')!;
}

function show(root: HTMLElement, className: string) {
  const element = document.createElement('div');
  element.className = className;
  root.replaceChildren(element);
}

describe('removeBootPanesWhenShown', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('keeps the static panes under the loading screen and drops them once the window shows', async () => {
    for (const shownClass of ['app', 'note-window-app', 'app-error']) {
      const root = page();
      removeBootPanesWhenShown(root);
      show(root, 'app-loading');
      await settle();
      expect(document.querySelector('.boot-panes'), shownClass).not.toBeNull();
      show(root, shownClass);
      await settle();
      expect(document.querySelector('.boot-panes'), shownClass).toBeNull();
    }
  });

  it('drops them at once when the window already shows', () => {
    const root = page();
    show(root, 'app');
    removeBootPanesWhenShown(root);
    expect(document.querySelector('.boot-panes')).toBeNull();
  });
});
