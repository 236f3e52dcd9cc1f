// A library that cannot be written, in the real application with real X
// input: every act that would write is off or refused at once, the save
// status says so, a read-only attachments folder alone is said at start,
// and sync takes nothing in. Every file of the data directory is hashed
// before and after.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  inApp,
  launched,
  menuItems,
  ok,
  quitByMenu,
  sleep,
  suiteDriver,
  waitForList,
} from './app-session.mjs';
import { elementBoxesOnScreen, inkIn, saveScreenshot, screenshot } from './screen.mjs';
import { dropFromSource, pressAndMove } from './x11.mjs';
import { fileHashes } from './data-files.mjs';
import { startTestServer } from '../../../bridge/tests/test_server_client.mjs';

const driver = suiteDriver();
const xdotool = (...args) => driver.xdotool(...args);
const KEY_DELAY_MS = 5;
const press = (...keys) => xdotool('key', '--clearmodifiers', '--delay', KEY_DELAY_MS, ...keys);
const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// SQLite's shared-memory index beside the log is its own scratch file.
const hashes = (dir) => fileHashes(dir, ['vexalune.db-shm']);

// With VEXALUNE_SCREENSHOT_DIR set, the screen as it is, to look at.
const keepScreenshot = (name) => {
  const dir = process.env.VEXALUNE_SCREENSHOT_DIR;
  if (dir) saveScreenshot(driver.xvfb.display, join(dir, name));
};

// Runs `fn` with `path` set to `mode`, and puts its mode back whatever happens.
async function withMode(path, mode, fn) {
  const kept = statSync(path).mode & 0o777;
  chmodSync(path, mode);
  try {
    return await fn();
  } finally {
    chmodSync(path, kept);
  }
}

// The demo library with one picture file, linked to the first note.
async function libraryWithPicture(dataDir, extraArgs) {
  await launched(
    driver,
    async (s) => {
      await waitForList(s);
      const added = await ok(
        s.invoke('vx_add_attachment', {
          payload: {
            originalName: 'Harbour.png',
            mediaType: 'image/png',
            bytesBase64: PNG.toString('base64'),
          },
        }),
      );
      await ok(
        s.invoke('vx_link_attachment', {
          payload: { noteId: 'seed-note-1', attachmentId: added.id },
        }),
      );
      await quitByMenu(s);
    },
    { dataDir, extraArgs },
  );
}

async function focusWindow(s) {
  await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
  xdotool('windowfocus', '--sync', String(await ok(s.invoke('automation_window_xid'))));
}

async function centreOf(s, css) {
  const [box] = await elementBoxesOnScreen(s, xdotool, css);
  assert.ok(box && box.width > 0, `${css} is on the screen`);
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

async function realClick(s, css, button = 1) {
  const at = await centreOf(s, css);
  xdotool('mousemove', '--sync', at.x, at.y);
  xdotool('click', button);
}

const shownText = (s, css) =>
  s.execute('return document.querySelector(arguments[0])?.textContent ?? null', css);

// The items of the open context menu: label and whether it is off.
const contextItems = (s) =>
  s.execute(`return [...document.querySelectorAll('.context-menu button')].map(
    (b) => [b.textContent.trim(), b.disabled]);`);

const noteRows = (s) =>
  s.execute(`return [...document.querySelectorAll('.pane.list .row.note')].map(
    (r) => r.dataset.noteId);`);

// Menu items that would write, and some that do not.
const WRITING_ITEMS = [
  'app.new-note',
  'app.new-folder',
  'app.import-library',
  'app.note-move',
  'app.note-duplicate',
  'app.note-archive',
  'app.note-delete',
  'app.format-bold',
  'app.format-image',
  'app.format-insert-table',
];
const READING_ITEMS = [
  'app.export-library',
  'app.note-copy',
  'app.note-export-html',
  'app.note-open-window',
  'app.settings',
];

// Everything a user can do in the window that would write, through real X
// input where a user would use it; none of it may change anything.
async function tryEveryWrite(s) {
  await focusWindow(s);
  const rows = await noteRows(s);
  const banners = () => s.execute("return document.querySelectorAll('.banner').length");

  // The menu bar: the writing items are off, and choosing one does nothing.
  const { items } = await menuItems(s);
  for (const action of WRITING_ITEMS) assert.equal(items[action]?.enabled, false, action);
  for (const action of READING_ITEMS) assert.equal(items[action]?.enabled, true, action);
  for (const action of ['app.new-note', 'app.import-library', 'app.note-duplicate']) {
    const chosen = await s.invoke('automation_activate_menu_item', { payload: { action } });
    assert.equal(chosen.value, false, `${action} is not chosen`);
  }

  // Their keys: Ctrl+N (the menu's), Ctrl+Alt+N (the page's) open nothing.
  await realClick(s, '.pane.list .row.note.on');
  press('ctrl+n', 'ctrl+alt+n');
  await sleep(400);
  assert.equal(await s.execute("return document.querySelector('.modal')"), null);

  // The buttons that make a note or a folder, or put something into the
  // note, are off; a click does nothing.
  for (const css of [
    '.pane.editor button[title="Insert image"]',
    '.pane.editor button[title="Insert table"]',
    '.pane.editor button[title="Link"]',
    '.pane.list button[title="New note"]',
    '.pane.sidebar button[aria-label="Add folder"]',
  ]) {
    assert.equal(
      await s.execute('return document.querySelector(arguments[0]).disabled', css),
      true,
    );
    await realClick(s, css);
  }
  await sleep(300);
  assert.equal(await s.execute("return document.querySelector('.modal')"), null);

  // A note row's context menu: its writes are off, and a click on one runs nothing.
  await realClick(s, `.pane.list .row.note[data-note-id="${rows[1]}"]`, 3);
  await s.waitFor("return document.querySelector('.context-menu') !== null", 5000);
  assert.deepEqual(
    (await contextItems(s)).filter(([, off]) => off).map(([l]) => l),
    ['Duplicate', 'Move to…', 'Archive', 'Move to Trash'],
  );
  const [duplicate] = (await elementBoxesOnScreen(s, xdotool, '.context-menu button')).filter(
    (b) => b.text.trim() === 'Duplicate',
  );
  xdotool('mousemove', '--sync', Math.round(duplicate.x + 10), Math.round(duplicate.y + 5));
  xdotool('click', 1);
  await sleep(300);
  press('Escape');

  // A folder row's context menu: every item is off.
  await s.waitFor("return document.querySelector('.context-menu') === null", 5000);
  await realClick(s, '.pane.sidebar .row.folder', 3);
  await s.waitFor("return document.querySelector('.context-menu') !== null", 5000);
  assert.deepEqual(
    (await contextItems(s)).map(([, off]) => off),
    [true, true, true, true],
  );
  press('Escape');

  // The palette offers none of them.
  press('ctrl+k');
  await s.waitFor("return document.querySelector('.command-palette') !== null", 5000);
  const offered = await s.execute(
    "return [...document.querySelectorAll('.command-palette-row .label')].map((e) => e.textContent)",
  );
  for (const label of [
    'New Note',
    'Move Note to…',
    'Duplicate Note',
    'Delete Note',
    'Archive Note',
  ])
    assert.ok(!offered.includes(label), `the palette offers ${label}`);
  assert.ok(offered.includes('Copy Note'));
  press('Escape');
  await s.waitFor("return document.querySelector('.command-palette') === null", 5000);

  // A note row dragged onto a folder moves nothing.
  const from = await centreOf(s, `.pane.list .row.note[data-note-id="${rows[1]}"]`);
  const to = await centreOf(s, '.pane.sidebar .row.folder');
  await pressAndMove(xdotool, from, to);
  await sleep(200);
  xdotool('mouseup', 1);

  // The settings open, with their imports off.
  assert.equal(
    (await s.invoke('automation_activate_menu_item', { payload: { action: 'app.settings' } }))
      .value,
    true,
  );
  await s.waitFor("return document.querySelector('.settings-modal') !== null", 5000);
  assert.deepEqual(
    await s.execute(`return [...document.querySelectorAll('.settings-action')].map(
      (b) => [b.textContent, b.disabled]);`),
    [
      ['Export library (JSON)…', false],
      ['Import library (JSON)…', true],
      ['Import legacy prototype…', true],
    ],
  );
  press('Escape');

  // The pickers that would bring something in are refused at once, before
  // any chooser is shown, with the window's read-only text.
  for (const [command, payload] of [
    ['vx_import_library_file', undefined],
    ['vx_pick_text_file', { purpose: 'importLegacy' }],
    ['vx_pick_import_file', undefined],
  ]) {
    const reply = await s.invoke(command, payload ? { payload } : {});
    assert.equal(reply.ok, false, command);
    assert.match(
      reply.error.message,
      /^This library is read-only: .*\. Changes cannot be saved\.$/,
    );
  }
  assert.deepEqual(await ok(s.invoke('automation_dialog_requests')), []);

  // An image file dropped onto the note from another window inserts nothing.
  const images = () =>
    s.execute("return document.querySelectorAll('.pane.editor .image-attachment').length");
  const shownImages = await images();
  const image = join(freshDir('vexalune-ro-drop-'), 'Dropped.png');
  writeFileSync(image, PNG);
  const [body] = await elementBoxesOnScreen(s, xdotool, '.pane.editor .tiptap');
  const target = { x: Math.round(body.x + 60), y: Math.round(body.y + 20) };
  await dropFromSource(driver, [image], target, () => sleep(800));
  assert.equal(await images(), shownImages);

  // Nothing happened anywhere: the same notes, no banner, no save error.
  assert.deepEqual(await noteRows(s), rows);
  assert.equal(await banners(), 0);
  assert.equal(await shownText(s, '.toolbar-end .status'), 'Read-only');
}

// Each row: what is made read-only (relative to the data directory), its
// mode, and the reason the window gives.
const CASES = [
  ['the library file', 'vexalune.db', 0o444, (d) => `the file "${join(d, 'vexalune.db')}"`],
  [
    'the attachments folder alone',
    'attachments',
    0o555,
    (d) => `the folder "${join(d, 'attachments')}"`,
  ],
];

describe('a library that cannot be written', () => {
  for (const [what, target, mode, reason] of CASES) {
    it(`(${what}) offers no act that writes, says read-only and changes no file`, async () => {
      const dataDir = freshDir('vexalune-ro-');
      await libraryWithPicture(dataDir);
      const before = hashes(dataDir);
      await withMode(join(dataDir, target), mode, () =>
        inApp(
          driver,
          async (s) => {
            // Said at start, before anything is typed, and on the screen.
            assert.equal(
              await shownText(s, '.read-only-notice'),
              `This library is read-only: ${reason(dataDir)} is read-only. Changes cannot be saved.`,
            );
            assert.equal(await shownText(s, '.toolbar-end .status'), 'Read-only');
            const shot = screenshot(driver.xvfb.display);
            keepScreenshot(`read-only-${target}.png`);
            for (const css of ['.read-only-notice', '.toolbar-end .status']) {
              const [box] = await elementBoxesOnScreen(s, xdotool, css);
              if (inkIn(shot, box) < 20) {
                const file = join(tmpdir(), `vexalune-read-only-${Date.now()}.png`);
                saveScreenshot(driver.xvfb.display, file);
                assert.fail(`${css} shows no text on the screen; see ${file}`);
              }
            }
            await tryEveryWrite(s);
          },
          { dataDir, ready: waitForList },
        ),
      );
      assert.deepEqual(hashes(dataDir), before);
    });
  }
});

describe('sync and a library that cannot be written', () => {
  let server;
  before(async () => {
    server = await startTestServer();
  });
  after(() => server?.stop());

  const syncArgs = () => [
    `--vx-env=VEXALUNE_SYNC_URL=${server.proxy}`,
    `--vx-env=VEXALUNE_SYNC_USER=${server.user}`,
    `--vx-env=VEXALUNE_SYNC_PASSWORD=${server.password}`,
  ];
  const synced = (s) =>
    s.waitFor(
      "return document.querySelector('.status.sync .sync-label')?.textContent === 'Synced'",
      60000,
    );

  it('pulls nothing from the server, never says synced and names the read-only library', async () => {
    // This machine synced once while it could be written.
    const dataDir = freshDir('vexalune-ro-sync-');
    await libraryWithPicture(dataDir, syncArgs());
    await launched(
      driver,
      async (s) => {
        await waitForList(s);
        await synced(s);
        await quitByMenu(s);
      },
      { dataDir, extraArgs: syncArgs() },
    );
    // Another machine then adds a note.
    await launched(
      driver,
      async (s) => {
        await waitForList(s);
        await synced(s);
        await ok(
          s.invoke('vx_create_note', {
            payload: { folderId: 'seed-folder-work', title: 'Written elsewhere' },
          }),
        );
        await ok(s.invoke('vx_sync_now'));
        await sleep(500);
        await synced(s);
        await quitByMenu(s);
      },
      { extraArgs: syncArgs() },
    );

    const before = hashes(dataDir);
    const detail = `This library is read-only: the file "${join(dataDir, 'vexalune.db')}" is read-only. Sync cannot bring changes into it.`;
    await withMode(join(dataDir, 'vexalune.db'), 0o444, () =>
      launched(
        driver,
        async (s) => {
          await waitForList(s);
          await s.waitFor(
            "return document.querySelector('.status.sync .sync-label')?.textContent === 'Sync error'",
            20000,
          );
          assert.equal(
            await s.execute("return document.querySelector('.status.sync').title"),
            detail,
          );
          keepScreenshot('read-only-sync.png');
          // Sync Now says it again and takes nothing in.
          await ok(s.invoke('vx_sync_now'));
          await sleep(3000);
          const status = await ok(s.invoke('vx_sync_status'));
          assert.deepEqual([status.state, status.detail, status.applied], ['error', detail, 0]);
          const titles = await s.execute(
            "return [...document.querySelectorAll('.pane.list .row.note')].map((r) => r.textContent)",
          );
          assert.ok(!titles.some((t) => t.includes('Written elsewhere')), titles.join(' | '));
          await quitByMenu(s);
        },
        { dataDir, extraArgs: syncArgs() },
      ),
    );
    // The library, the shadow and the bridge's mirror are as they were.
    assert.deepEqual(hashes(dataDir), before);
  });
});
