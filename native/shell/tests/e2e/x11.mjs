// What the real-window suites do through X: the application started on a
// display without WebDriver, a window focused for real keys, where a window
// is on the screen, a pointer drag with the left button as a hand makes it,
// a drop from another program's window, and a window manager.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inApp, ok, sleep } from './app-session.mjs';

// The application on `dataDir` under `env` (which names the display), not
// driven by WebDriver, and a promise of its exit code.
export function startWithoutDriver(env, dataDir) {
  const app = spawn(process.env.VEXALUNE_BINARY, [], {
    env: { ...env, VEXALUNE_DATA_DIR: dataDir },
    stdio: 'ignore',
  });
  return { app, exited: new Promise((resolve) => app.on('exit', (code) => resolve(code))) };
}

// Gives the window labelled `label` the X focus, so that real keys reach it;
// answers its X id.
export async function focusForKeys(s, xdotool, label = 'main') {
  await ok(s.invoke('automation_focus_window', { payload: { label } }));
  const xid = String(await ok(s.invoke('automation_window_xid')));
  xdotool('windowfocus', '--sync', xid);
  return xid;
}

export const KEY_DELAY_MS = 5;

// Real key events into the focused window, `KEY_DELAY_MS` apart: text, or key
// names ("Return", "ctrl+v"), with the modifiers held cleared when asked.
export function realKeys(xdotool, { clearModifiers = false } = {}) {
  const flags = clearModifiers ? ['--clearmodifiers'] : [];
  return {
    typeText: (text) => xdotool('type', '--delay', KEY_DELAY_MS, '--', text),
    press: (...names) => xdotool('key', ...flags, '--delay', KEY_DELAY_MS, ...names),
  };
}

export const NEW_NOTE = '.pane.list button[title="New note"]';

// A new note: `clickNew` clicks the list's button, the title is typed with
// real keys and Return takes the caret into the body.
export async function newNoteByKeys(s, xdotool, title, clickNew) {
  const { typeText, press } = realKeys(xdotool);
  await clickNew();
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  typeText(title);
  press('Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

// Runs `fn` in the application on `dataDir` (a fresh one when not given)
// once its list shows at least `notes` notes, the main window focused for X
// keys, then quits it with File > Quit; answers the session.
export const inAppForKeys = (driver, fn, { dataDir, notes = 1 } = {}) =>
  inApp(driver, fn, {
    dataDir,
    ready: async (s) => {
      await s.waitFor(
        `return document.querySelectorAll('.pane.list .row.note').length >= ${notes}`,
        20000,
      );
      await focusForKeys(s, (...args) => driver.xdotool(...args));
    },
  });

// The window's place and size as xdotool reports them.
export function windowGeometry(xdotool, xid) {
  const g = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', String(xid))
      .trim()
      .split('\n')
      .map((l) => l.split('=')),
  );
  return { X: Number(g.X), Y: Number(g.Y), WIDTH: Number(g.WIDTH), HEIGHT: Number(g.HEIGHT) };
}

// Presses the left button at `from` and moves to `to` in `steps` steps; the
// button stays down for the caller to release.
export async function pressAndMove(xdotool, from, to, steps = 20) {
  xdotool('mousemove', from.x, from.y);
  xdotool('mousedown', 1);
  for (let i = 1; i <= steps; i += 1) {
    xdotool(
      'mousemove',
      Math.round(from.x + ((to.x - from.x) * i) / steps),
      Math.round(from.y + ((to.y - from.y) * i) / steps),
    );
    await sleep(30);
  }
}

// A window manager on `display` (click to focus, a click raises a window),
// once it manages windows; it ends with the X server.
export async function startWindowManager(display) {
  const ready = join(mkdtempSync(join(tmpdir(), 'vexalune-wm-')), 'ready');
  const wm = spawn(
    process.env.VEXALUNE_WINDOW_MANAGER || 'openbox',
    ['--sm-disable', '--startup', `touch ${ready}`],
    { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' },
  );
  const deadline = Date.now() + 10000;
  while (!existsSync(ready)) {
    if (wm.exitCode !== null) throw new Error(`the window manager exited with ${wm.exitCode}`);
    if (Date.now() > deadline) throw new Error('the window manager did not start');
    await sleep(20);
  }
  return wm;
}

// Drags `files` from the drag source's window (another program, at the top
// right of the screen) to `target` and drops them there; the source stays
// until `dropped` (which waits for what the drop did) has resolved.
export async function dropFromSource(driver, files, target, dropped) {
  const xdotool = (...args) => driver.xdotool(...args);
  const source = spawn(process.env.VEXALUNE_DRAG_SOURCE, ['1350', '50', ...files], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: driver.x11Env(),
  });
  let said = '';
  source.stdout.on('data', (d) => (said += d));
  try {
    const deadline = Date.now() + 10000;
    while (!said.includes('ready')) {
      assert.ok(Date.now() < deadline, 'the drag source never showed');
      await sleep(20);
    }
    await pressAndMove(xdotool, { x: 1450, y: 150 }, target);
    xdotool('mousemove', target.x + 2, target.y);
    await sleep(300);
    xdotool('mouseup', 1);
    await dropped();
  } finally {
    source.kill();
  }
}
