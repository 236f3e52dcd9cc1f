// The real file choosers of the library window, as X shows them: each titled
// with what it does, transient for and modal to the window that asked, and
// cancelled again with a real Escape key.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  activate,
  launched,
  ok,
  sleep,
  suiteDriver,
  waitForList,
  waitForMenu,
} from './app-session.mjs';

const driver = suiteDriver();
const xprop = (xid, name) =>
  execFileSync('xprop', ['-id', String(xid), name], {
    encoding: 'utf8',
    env: driver.x11Env(),
  }).trim();

// The application's visible windows other than its own.
function othersShown(own) {
  const pid = driver.xdotool('getwindowpid', own).trim();
  try {
    return driver
      .xdotool('search', '--onlyvisible', '--pid', pid)
      .trim()
      .split('\n')
      .filter((id) => id !== '' && id !== own);
  } catch {
    return []; // driver.xdotool exits with 1 while nothing matches
  }
}

async function waitForChooser(own, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const [chooser] = othersShown(own);
    if (chooser) return chooser;
    assert.ok(Date.now() < deadline, 'no file chooser was shown');
    await sleep(50);
  }
}

// Escape on the chooser until it has gone from the screen.
async function cancel(own, chooser) {
  const deadline = Date.now() + 15000;
  while (othersShown(own).includes(chooser)) {
    assert.ok(Date.now() < deadline, 'the chooser never closed');
    try {
      driver.xdotool('windowfocus', '--sync', chooser);
      driver.xdotool('key', '--delay', '5', 'Escape');
    } catch {
      // it may be gone already
    }
    await sleep(100);
  }
}

// Runs `open`, then reads the chooser it shows from X and cancels it.
async function chooserOf(own, open) {
  await open();
  const chooser = await waitForChooser(own);
  const seen = {
    title: driver.xdotool('getwindowname', chooser).trim(),
    transientFor: xprop(chooser, 'WM_TRANSIENT_FOR'),
    state: xprop(chooser, '_NET_WM_STATE'),
  };
  if (process.env.VEXALUNE_SCREENSHOT_DIR)
    execFileSync(
      'import',
      ['-window', 'root', join(process.env.VEXALUNE_SCREENSHOT_DIR, `chooser-${seen.title}.png`)],
      { env: driver.x11Env() },
    );
  await cancel(own, chooser);
  return seen;
}

describe('file choosers', () => {
  it('name what they do and belong to the library window', async () => {
    await launched(driver, async (s) => {
      await waitForList(s);
      await s.waitFor("return document.querySelector('.pane.editor .tiptap') !== null", 20000);
      const own = String(
        await ok(s.invoke('automation_window_xid', { payload: { label: 'main' } })),
      );
      await waitForMenu(
        s,
        (m) =>
          m.items['app.file-export-note-html']?.enabled && m.items['app.format-image']?.enabled,
        10000,
      );
      const menu = (action) => async () => {
        await s.execute(
          `setTimeout(() => window.vexaluneShell.invoke('automation_activate_menu_item',
            { payload: { action: '${action}' } }), 0); return null`,
        );
      };
      const legacy = async () => {
        await activate(s, 'app.settings');
        await s.waitFor(
          "return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Import legacy prototype…')",
        );
        await s.execute(
          "setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Import legacy prototype…').click(), 0); return null",
        );
      };
      const cases = [
        ['Export Library', menu('app.export-library')],
        ['Import Library', menu('app.import-library')],
        ['Export Note as HTML', menu('app.file-export-note-html')],
        ['Insert Image', menu('app.format-image')],
        ['Import Legacy Prototype', legacy],
      ];
      const ownId = `0x${Number(own).toString(16)}`;
      for (const [title, open] of cases) {
        const seen = await chooserOf(own, open);
        assert.equal(seen.title, title);
        assert.match(seen.transientFor, new RegExp(`window id # ${ownId}$`), title);
        assert.match(seen.state, /_NET_WM_STATE_MODAL/, title);
      }
    });
  });
});
