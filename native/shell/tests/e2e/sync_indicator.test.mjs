// The sync indicator in the editor toolbar of the real application, synced
// against the bridge's test server, whose proxy holds or fails the requests
// that show each state.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver } from './webdriver.mjs';
import { activate, click, launched, ok, switchToLabel, waitForMenu } from './app-session.mjs';

const here = dirname(fileURLToPath(import.meta.url));
let driver;
let server;
let serverProcess;

before(async () => {
  serverProcess = spawn(process.execPath, [join(here, '../../../bridge/tests/test_server.mjs')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  server = await new Promise((resolve, reject) => {
    createInterface({ input: serverProcess.stdout }).once('line', (l) => resolve(JSON.parse(l)));
    serverProcess.once('exit', (code) => reject(new Error(`test server exited with ${code}`)));
  });
  driver = await Driver.start();
});
after(() => {
  driver?.stop();
  serverProcess?.stdin.end();
});

const setRules = (rules) =>
  fetch(`${server.proxy}/__proxy/rules`, { method: 'PUT', body: JSON.stringify(rules) });

const syncArgs = () => [
  `--vx-env=VEXALUNE_SYNC_URL=${server.proxy}`,
  `--vx-env=VEXALUNE_SYNC_USER=${server.user}`,
  `--vx-env=VEXALUNE_SYNC_PASSWORD=${server.password}`,
];

// The indicator's place, classes, title and label in the current window's toolbar.
const indicator = (s) =>
  s.execute(`const header = document.querySelector('.pane.editor header.top.toolbar');
    const el = header?.querySelector('.status.sync');
    if (!el) return null;
    return { order: [...header.children].map((c) => c.classList[0]),
             className: el.className, role: el.getAttribute('role'), title: el.title,
             label: el.querySelector('.sync-label')?.textContent,
             dot: el.querySelector('.dot') !== null };`);

async function indicatorBecomes(s, label, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const now = await indicator(s);
    if (now?.label === label) return now;
    assert.ok(Date.now() < deadline, `the indicator never showed ${label}: ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function expectPlaced(shown, kind, title, label) {
  assert.deepEqual(shown.order.slice(-3), ['toolbar-tools-measure', 'status', 'toolbar-end']);
  assert.equal(shown.className, `status sync sync-${kind}`);
  assert.equal(shown.role, 'status');
  assert.equal(shown.title, title);
  assert.equal(shown.label, label);
  assert.equal(shown.dot, true);
}

const screenshot = (name) => {
  if (!process.env.VEXALUNE_SCREENSHOT_DIR) return;
  execFileSync('import', ['-window', 'root', join(process.env.VEXALUNE_SCREENSHOT_DIR, name)], {
    env: { ...process.env, DISPLAY: driver.xvfb.display },
  });
};

describe('sync indicator in the editor toolbar', () => {
  it('shows syncing, synced and a sync error in the library window and in a note window', async () => {
    // Held changes feed: the first cycle stays in "syncing" for a while.
    await setRules([{ match: '_changes', delayMs: 4000, times: 1 }]);
    await launched(
      driver,
      async (s) => {
        await s.waitFor("return document.querySelector('.pane.editor .tiptap') !== null", 20000);
        expectPlaced(
          await indicatorBecomes(s, 'Syncing\u2026'),
          'syncing',
          'Syncing\u2026',
          'Syncing\u2026',
        );
        screenshot('sync-syncing.png');
        expectPlaced(await indicatorBecomes(s, 'Synced'), 'ok', 'Synced', 'Synced');
        screenshot('sync-ok.png');

        // Every request fails: the next cycle ends in an error whose detail is the tooltip.
        await setRules([{ match: '.', status: 503 }]);
        await ok(s.invoke('vx_sync_now'));
        const failed = await indicatorBecomes(s, 'Sync error');
        const status = await ok(s.invoke('vx_sync_status'));
        assert.equal(status.state, 'error');
        assert.ok(status.detail.trim() !== '');
        expectPlaced(failed, 'error', status.detail.trim(), 'Sync error');
        screenshot('sync-error.png');

        // A note window's toolbar carries its own indicator.
        const noteId = await s.execute(
          "return document.querySelector('.pane.list .row.note.on').dataset.noteId",
        );
        await click(s, `.pane.list .row.note[data-note-id="${noteId}"]`);
        await waitForMenu(s, (m) => m.items['app.note-open-window'].enabled);
        assert.equal(await ok(activate(s, 'app.note-open-window')), true);
        await switchToLabel(s, `note-${noteId.replace(/[^A-Za-z0-9]/g, '').slice(0, 40)}`);
        expectPlaced(
          await indicatorBecomes(s, 'Sync error'),
          'error',
          status.detail.trim(),
          'Sync error',
        );
        assert.equal(
          await s.execute('return document.querySelector(\'[title="Note actions"]\')'),
          null,
        );
        await setRules([]);
        await ok(s.invoke('vx_sync_now'));
        expectPlaced(await indicatorBecomes(s, 'Synced'), 'ok', 'Synced', 'Synced');
        screenshot('sync-note-window.png');
      },
      { extraArgs: syncArgs() },
    );
  });

  it('shows nothing while sync is off', async () => {
    await setRules([]);
    await launched(driver, async (s) => {
      await s.waitFor("return document.querySelector('.pane.editor .tiptap') !== null", 20000);
      const status = await ok(s.invoke('vx_sync_status'));
      assert.notEqual(status.state, 'ok');
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal(await indicator(s), null);
    });
  });
});
