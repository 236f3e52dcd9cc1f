// What the real-window suites do through X: the application started on a
// display without WebDriver, where a window is on the screen, a pointer drag
// with the left button as a hand makes it, and a window manager.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep } from './app-session.mjs';

// The application on `dataDir` under `env` (which names the display), not
// driven by WebDriver, and a promise of its exit code.
export function startWithoutDriver(env, dataDir) {
  const app = spawn(process.env.VEXALUNE_BINARY, [], {
    env: { ...env, VEXALUNE_DATA_DIR: dataDir },
    stdio: 'ignore',
  });
  return { app, exited: new Promise((resolve) => app.on('exit', (code) => resolve(code))) };
}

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
