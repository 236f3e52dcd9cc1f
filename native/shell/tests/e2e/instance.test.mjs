// One process per library, against the real application under Xvfb. The
// suite runs inside its own session bus (dbus-run-session), so the unique
// application on the default data directory is real.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from './webdriver.mjs';
import { launched as launchedWith, ok, sleep } from './app-session.mjs';
import { startWithoutDriver } from './x11.mjs';

const IDENTIFIER = 'app.vexalune.Vexalune';

let driver;
before(async () => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, 'the suite runs under dbus-run-session');
  driver = await Driver.start();
});
after(() => driver?.stop());

const x11Env = () => driver.x11Env();
const xdotool = (...args) => driver.xdotool(...args);

const launched = (fn, options) => launchedWith(driver, fn, { ...options, scriptTimeoutMs: 30000 });

// Starts the application as a desktop launch would, on the same display;
// resolves with its exit status and what it wrote to standard error.
function secondLaunch(env) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.VEXALUNE_BINARY, [], {
      env: { ...x11Env(), ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the second launch did not end; stderr: ${stderr}`));
    }, 20000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

// The environment without a session bus.
function withoutBus(env) {
  const copy = { ...env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/vexalune-test-bus' };
  return copy;
}

const label = (s) => s.execute('return window.vexaluneShell.window.label');

async function switchToLabel(s, wanted, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    for (const handle of await s.windowHandles()) {
      await s.req('POST', '/window', { handle });
      if ((await label(s).catch(() => null)) === wanted) return handle;
    }
    if (Date.now() > deadline) throw new Error(`no window labelled ${wanted}`);
    await sleep(100);
  }
}

async function windowXid(s, wanted) {
  return String(await ok(s.invoke('automation_window_xid', { payload: { label: wanted } })));
}

async function waitForFocus(xid, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const focused = xdotool('getwindowfocus').trim();
    if (focused === xid) return;
    if (Date.now() > deadline)
      throw new Error(`window ${xid} never took the focus (focus: ${focused})`);
    await sleep(50);
  }
}

describe('a data directory set by VEXALUNE_DATA_DIR', () => {
  it('refuses a second process while the first keeps saving', async () => {
    await launched(async (s) => {
      await ok(s.invoke('vx_initialize'));
      const note = await ok(
        s.invoke('vx_create_note', { payload: { folderId: 'inbox', title: 'Busy' } }),
      );
      // The first process saves one revision after the other meanwhile.
      await s.execute(
        `const shell = window.vexaluneShell;
         window.__saves = (async () => {
           let revision = arguments[0].revision;
           const receipts = [];
           for (let i = 0; i < 150; i++) {
             const content = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'save ' + i }] }] };
             const receipt = await shell.invoke('vx_save_note',
               { payload: { noteId: arguments[0].id, expectedRevision: revision, title: 'Busy', content } });
             receipts.push(receipt.revision);
             revision = receipt.revision;
           }
           return receipts;
         })();
         return null;`,
        note,
      );
      const before = readdirSync(s.dataDir).sort();
      for (const env of [
        { VEXALUNE_DATA_DIR: s.dataDir },
        withoutBus({ VEXALUNE_DATA_DIR: s.dataDir }),
      ]) {
        const second = await secondLaunch(env);
        assert.equal(second.code, 1);
        assert.equal(
          second.stderr.trim(),
          `Vexalune is already running with the library in ${s.dataDir}`,
        );
      }
      const receipts = await s.executeAsync(
        'const done = arguments[0]; window.__saves.then(done, (e) => done(String(e)));',
      );
      assert.deepEqual(
        receipts,
        Array.from({ length: 150 }, (_, i) => i + 2),
      );
      assert.deepEqual(readdirSync(s.dataDir).sort(), before);
      const stored = await ok(s.invoke('vx_get_note', { payload: { id: note.id } }));
      assert.equal(stored.revision, 151);
      assert.equal(stored.plainText, 'save 149');
    });
  });

  it('lets instances on different data directories run side by side', async () => {
    await launched(async (s) => {
      await ok(s.invoke('vx_initialize'));
      const other = mkdtempSync(join(tmpdir(), 'vexalune-other-'));
      const { app: child, exited } = startWithoutDriver(x11Env(), other);
      try {
        // Running means owning its own directory: its lock is taken and held.
        // It is read from /proc/locks, not probed with a lock of our own,
        // which the instance could meet at its start and take for another
        // instance. The lock is taken as the application starts; on a machine
        // busy with the other suites' windows that can take tens of seconds.
        const lockFile = join(other, 'vexalune.lock');
        const holdsLock = () => {
          let inode;
          try {
            inode = statSync(lockFile).ino;
          } catch {
            return false;
          }
          return readFileSync('/proc/locks', 'utf8')
            .split('\n')
            .map((line) => line.trim().split(/\s+/))
            .some(
              (f) => f[1] === 'FLOCK' && f[4] === String(child.pid) && f[5]?.endsWith(`:${inode}`),
            );
        };
        const deadline = Date.now() + 90000;
        while (!holdsLock()) {
          assert.equal(child.exitCode, null, 'the second instance keeps running');
          assert.ok(Date.now() < deadline, 'the second instance takes its own lock');
          await sleep(50);
        }
        assert.equal(child.exitCode, null);
        assert.ok(await ok(s.invoke('vx_list_folders')));
      } finally {
        child.kill();
        await exited;
      }
    });
  });
});

describe('the default data directory', () => {
  it('hands a second launch to the running instance, which brings its main window forward', async () => {
    const home = mkdtempSync(join(tmpdir(), 'vexalune-home-'));
    const env = { XDG_DATA_HOME: home };
    await launched(
      async (s) => {
        const dataDir = join(home, IDENTIFIER, 'vexalune');
        assert.match(
          await ok(s.invoke('vx_initialize')),
          new RegExp(`^SQLite database at ${dataDir}/vexalune.db`),
        );
        const mainXid = await windowXid(s, 'main');
        await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'seed-note-1' } }));
        await switchToLabel(s, 'note-seednote1');
        await ok(s.invoke('automation_focus_window'));
        await waitForFocus(await windowXid(s, 'note-seednote1'));

        const forwarded = await secondLaunch(env);
        assert.equal(forwarded.code, 0, forwarded.stderr);
        await waitForFocus(mainXid);
        assert.equal((await s.windowHandles()).length, 2);

        // Without a session bus the running instance cannot be reached.
        const refused = await secondLaunch(withoutBus(env));
        assert.equal(refused.code, 1);
        assert.equal(
          refused.stderr.trim(),
          `Vexalune is already running with the library in ${dataDir}`,
        );

        // With only the note window left, a launch opens the main window again.
        await switchToLabel(s, 'main');
        await s.executeAsync(
          `const done = arguments[0];
           const shell = window.vexaluneShell;
           shell.listen('vexalune:request-close', () => shell.invoke('vx_finish_close'));
           shell.invoke('vx_frontend_ready').then(() => done(null));`,
        );
        await switchToLabel(s, 'note-seednote1');
        await ok(s.invoke('automation_close_window', { payload: { label: 'main' } }));
        for (let i = 0; (await s.windowHandles()).length !== 1; i++) {
          assert.ok(i < 200, 'the main window closes');
          await sleep(50);
        }
        const reopened = await secondLaunch(env);
        assert.equal(reopened.code, 0, reopened.stderr);
        await switchToLabel(s, 'main');
        assert.equal(await s.execute('return location.pathname'), '/index.html');
      },
      { xdgDataHome: home },
    );
  });
});
