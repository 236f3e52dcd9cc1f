// The sync indicator in the editor toolbar of the real application, synced
// against the bridge's test server, whose proxy holds or fails the requests
// that show each state.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { Driver } from './webdriver.mjs';
import { startTestServer } from '../../../bridge/tests/test_server_client.mjs';
import { activate, click, launched, ok, switchToLabel, waitForMenu } from './app-session.mjs';

let driver;
let server;

before(async () => {
  server = await startTestServer();
  driver = await Driver.start();
});
after(() => {
  driver?.stop();
  server?.stop();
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

describe('sync settings that cannot be used', () => {
  // Everything the window can show or write of the status, and the process's standard error.
  async function shownTexts(s, stderrFile) {
    const status = await ok(s.invoke('vx_sync_status'));
    const page = await s.execute('return document.documentElement.outerHTML');
    return { status, page, stderr: readFileSync(stderrFile, 'utf8') };
  }

  const SECRET = 's3cr3t-in-the-url';
  const withPassword = () => {
    const url = new URL(server.proxy);
    return `${url.protocol}//${server.user}:${SECRET}@${url.host}`;
  };

  for (const where of ['VEXALUNE_SYNC_URL', 'sync.ini']) {
    it(`refuses a server address with a password in ${where}, and shows none of it`, async () => {
      await setRules([]);
      const config = mkdtempSync(join(tmpdir(), 'vexalune-sync-config-'));
      const stderrFile = join(config, 'stderr.txt');
      writeFileSync(stderrFile, '');
      const args = [
        `--vx-stderr=${stderrFile}`,
        '--vx-env=VEXALUNE_SYNC_DEBUG=1',
        `--vx-env=XDG_CONFIG_HOME=${config}`,
      ];
      if (where === 'sync.ini') {
        mkdirSync(join(config, 'app.vexalune.Vexalune'));
        writeFileSync(
          join(config, 'app.vexalune.Vexalune', 'sync.ini'),
          `[sync]\nurl=${withPassword()}\nuser=${server.user}\n`,
        );
      } else {
        args.push(`--vx-env=VEXALUNE_SYNC_URL=${withPassword()}`);
        args.push(`--vx-env=VEXALUNE_SYNC_USER=${server.user}`);
      }
      await launched(
        driver,
        async (s) => {
          await s.waitFor("return document.querySelector('.pane.editor .tiptap') !== null", 20000);
          const shown = await indicatorBecomes(s, 'Sync error');
          const { status, page, stderr } = await shownTexts(s, stderrFile);
          assert.equal(status.state, 'error');
          assert.match(status.detail, /holds a user name or password: .*password in the keyring$/);
          assert.equal(shown.title, status.detail.trim());
          for (const [name, text] of Object.entries({ status: status.detail, page, stderr }))
            assert.ok(!text.includes(SECRET), `the ${name} shows the password`);
        },
        { extraArgs: args },
      );
    });
  }

  it('says that the keyring is not running when no Secret Service answers', async () => {
    await setRules([]);
    // A session bus of its own, on which nothing provides the Secret Service.
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      const address = await new Promise((resolve) =>
        createInterface({ input: bus.stdout }).once('line', resolve),
      );
      for (const busAddress of [address, '']) {
        await launched(
          driver,
          async (s) => {
            const shown = await indicatorBecomes(s, 'Sync error');
            assert.match(
              shown.title,
              new RegExp(
                `^the desktop keyring is not running: no Secret Service .* sync password of ${server.user} cannot be read`,
              ),
            );
          },
          {
            extraArgs: [
              `--vx-env=DBUS_SESSION_BUS_ADDRESS=${busAddress}`,
              `--vx-env=VEXALUNE_SYNC_URL=${server.proxy}`,
              `--vx-env=VEXALUNE_SYNC_USER=${server.user}`,
            ],
          },
        );
      }
    } finally {
      bus.kill();
    }
  });
});

describe('sync indicator width', () => {
  // Where the label, its words, the toolbar and its end lie, and whether each word is drawn whole.
  const fit = (s) =>
    s.execute(`const bar = document.querySelector('.pane.editor header.top.toolbar');
      const box = (el) => el ? el.getBoundingClientRect() : null;
      const whole = (el) => !el || el.scrollWidth <= el.clientWidth + 0.5;
      const el = bar.querySelector('.status.sync');
      const word = el.querySelector('.sync-word');
      const prefix = el.querySelector('.sync-prefix');
      const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
      return { width: window.innerWidth, label: el.querySelector('.sync-label').textContent,
        prefixWhole: whole(prefix) && (!prefix || box(prefix).width > 0),
        wordWhole: whole(word) && inside(box(word), box(el)) && inside(box(el), box(bar)),
        endInside: inside(box(bar.querySelector('.toolbar-end')), box(bar)) };`);

  const shot = (name) => {
    if (!process.env.VEXALUNE_SCREENSHOT_DIR) return;
    execFileSync('import', ['-window', 'root', join(process.env.VEXALUNE_SCREENSHOT_DIR, name)], {
      env: { ...process.env, DISPLAY: driver.xvfb.display },
    });
  };

  async function sized(s, width, height) {
    await s.req('POST', '/window/rect', { width, height });
    await s.waitFor(`return window.innerWidth === ${width}`, 10000);
    // Two frames: the toolbar's fit runs after the resize.
    await s.executeAsync(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));',
    );
  }

  it('shows its label whole at 950 px and keeps its state word at the narrowest', async () => {
    await setRules([{ match: '.', status: 503 }]);
    await launched(
      driver,
      async (s) => {
        await s.waitFor("return document.querySelector('.pane.editor .tiptap') !== null", 20000);
        await indicatorBecomes(s, 'Sync error');
        for (const theme of ['light', 'dark']) {
          if (theme === 'dark') {
            await click(s, 'button[aria-label="Settings"]');
            await click(s, 'input[type="radio"][value="dark"]');
            await s.execute(
              "[...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'Save').click(); return null",
            );
            await s.waitFor("return document.documentElement.dataset.theme === 'dark'", 10000);
          }
          await sized(s, 950, 700);
          const at950 = await fit(s);
          assert.deepEqual(at950, {
            width: 950,
            label: 'Sync error',
            prefixWhole: true,
            wordWhole: true,
            endInside: true,
          });
          shot(`sync-950-${theme}.png`);

          // The narrowest window with the widest panes and the largest text.
          await ok(activate(s, 'app.text-size-large'));
          const xid = String(
            await ok(s.invoke('automation_window_xid', { payload: { label: 'main' } })),
          );
          driver.xdotool('windowfocus', '--sync', xid);
          for (const css of ['.pane-resizer.sidebar-split', '.pane-resizer.list-split']) {
            await s.execute(`document.querySelector('${css}').focus(); return null`);
            driver.xdotool('key', '--delay', '5', 'End');
            await s.waitFor(
              `return document.querySelector('${css}').getAttribute('aria-valuenow') === document.querySelector('${css}').getAttribute('aria-valuemax')`,
              5000,
            );
          }
          await sized(s, 900, 600);
          const narrowest = await fit(s);
          assert.equal(narrowest.wordWhole, true, JSON.stringify(narrowest));
          assert.equal(narrowest.endInside, true, JSON.stringify(narrowest));
          shot(`sync-narrowest-${theme}.png`);
          await ok(activate(s, 'app.text-size-medium'));
        }
      },
      { extraArgs: syncArgs() },
    );
  });
});
