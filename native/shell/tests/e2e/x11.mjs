// What the real-window suites do through X: the application started on a
// display without WebDriver, where a window is on the screen, and a pointer
// drag with the left button as a hand makes it.
import { spawn } from 'node:child_process';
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
