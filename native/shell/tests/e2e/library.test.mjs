// The library window of the real application: what a user sees on first
// start, a note typed and found in the database after quitting, a save
// conflict between two library windows, and the sync indicator while sync is
// off. Each session runs on a fresh data directory.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { notesLibrary } from './big-inputs.mjs';
import { inkIn, screenshot } from './screen.mjs';
import {
  activate,
  click,
  ok,
  readDatabase,
  sleep,
  suiteSessions,
  texts,
  type,
  waitForList,
} from './app-session.mjs';

const { driver, launched } = suiteSessions();

describe('library window', () => {
  it('first start shows the demo library with its first note open and no sync indicator', async () => {
    await launched(async (s) => {
      await waitForList(s);
      assert.equal(
        await s.execute("return document.querySelector('.list-title').textContent"),
        'All Notes',
      );
      assert.equal((await texts(s, '.pane.list .row.note')).length, 6);
      assert.deepEqual(await texts(s, '.row.smart .name'), [
        'All Notes',
        'Inbox',
        'Archive',
        'Trash',
      ]);
      assert.deepEqual(await texts(s, '.row.smart .count'), ['6', '1', '0', '0']);
      const first = (await texts(s, '.pane.list .row.note .name'))[0];
      await s.waitFor("return document.querySelector('textarea.doc-title') !== null");
      assert.equal(
        await s.execute("return document.querySelector('textarea.doc-title').value"),
        first,
      );
      // Inside the shell there are no drawn window buttons.
      assert.equal(await s.execute("return document.querySelectorAll('.traffic').length"), 0);
      // Sync is off: the indicator shows nothing, in the editor toolbar or anywhere.
      const status = await s.executeAsync(
        'const done = arguments[0]; window.vexaluneShell.invoke("vx_sync_status").then((v) => done(v), (e) => done({ error: e }));',
      );
      assert.ok(!['syncing', 'ok', 'error'].includes(status?.state), JSON.stringify(status));
      await sleep(200);
      assert.equal(await s.execute("return document.querySelectorAll('.status.sync').length"), 0);
    });
  });

  it('a typed note is in the database file after quitting', async () => {
    const session = await launched(async (s) => {
      await waitForList(s);
      await click(s, '.pane.list button[title="New note"]');
      await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
      await type(s, 'textarea.doc-title', 'Shopping list');
      await click(s, '.tiptap');
      await type(s, '.tiptap', 'Apples and pears');
      await s.waitFor(
        "return [...document.querySelectorAll('.pane.list .row.note .preview')].some((e) => e.textContent === 'Apples and pears')",
        10000,
      );
      await s.waitFor("return document.querySelector('.status.saved') !== null");
      // Quit as the user does; ending the WebDriver session instead asks
      // each view to close, which waits on its page while WebDriver ends
      // the launcher that would record the status.
      assert.equal(await ok(activate(s, 'app.quit')), true);
      assert.equal(await s.exitStatus(), 0);
    });
    const rows = readDatabase(
      session.dataDir,
      "SELECT title, plain_text FROM notes WHERE title = 'Shopping list'",
    );
    assert.equal(rows.length, 1);
    assert.match(String(rows[0][1]), /Apples and pears/);
  });

  it('an edit of the open note keeps the held list; a write from elsewhere updates it, many make it list again', async () => {
    await launched(async (s) => {
      await waitForList(s);
      await s.waitFor("return document.querySelector('textarea.doc-title') !== null");
      // Counts the list requests the page sends from now on.
      await s.execute(`
        const channel = window.webkit.messageHandlers.vexalune;
        const post = channel.postMessage.bind(channel);
        window.__lists = 0;
        channel.postMessage = (text) => {
          if (text.includes('"vx_list_notes"')) window.__lists += 1;
          return post(text);
        };
        window.__setSearch = (text) => {
          const input = document.querySelector('.searchbox input');
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        };
        return true;`);
      const searchThenClear = async (firstName) => {
        await s.execute("window.__setSearch('e'); return true;");
        await s.waitFor(
          "return document.querySelector('.list-title').textContent === 'Search results'",
        );
        await s.execute("window.__lists = 0; window.__setSearch(''); return true;");
        await s.waitFor(
          `return document.querySelector('.list-title').textContent === 'All Notes' && document.querySelector('.pane.list .row.note .name')?.textContent === ${JSON.stringify(firstName)}`,
          10000,
        );
        return s.execute('return window.__lists');
      };
      await s.execute("window.__setSearch('e'); return true;");
      await s.waitFor(
        "return document.querySelector('.list-title').textContent === 'Search results'",
      );
      // The open note is the one the search shows selected.
      await s.waitFor(
        "return document.querySelector('.pane.list .row.note.on .name')?.textContent === document.querySelector('textarea.doc-title')?.value",
      );
      const title = await s.execute("return document.querySelector('textarea.doc-title').value");
      await type(s, 'textarea.doc-title', ' edited');
      await s.waitFor(
        "return document.querySelector('.status.saved') !== null && !document.querySelector('.status.editing')",
      );
      await s.execute("window.__lists = 0; window.__setSearch(''); return true;");
      await s.waitFor(
        `return document.querySelector('.list-title').textContent === 'All Notes' && document.querySelector('.pane.list .row.note .name')?.textContent === ${JSON.stringify(`${title} edited`)}`,
        10000,
      );
      assert.equal(await s.execute('return window.__lists'), 0, 'the whole list asked again');
      // A write this window did not make: the held lists take the note the
      // store names since their count, with no whole list asked.
      const create = (title, times) =>
        s.executeAsync(
          `const done = arguments[0];
          (async () => {
            let id = null;
            for (let i = 0; i < ${times}; i++) {
              id = (await window.vexaluneShell.invoke("vx_create_note", { payload: { folderId: "inbox", title: ${JSON.stringify(title)} } })).id;
            }
            return id;
          })().then(done, (e) => done({ error: e }));`,
        );
      const other = await create('From elsewhere', 1);
      assert.equal(typeof other, 'string', JSON.stringify(other));
      assert.equal(await searchThenClear('From elsewhere'), 0, 'a list asked after another write');
      // More notes written since than the store names at once: listed again.
      assert.equal(typeof (await create('Many from elsewhere', 65)), 'string');
      assert.ok((await searchThenClear('Many from elsewhere')) > 0, 'no list asked after many');
    });
  });

  it('a save conflict between two library windows shows the banner and keeps the draft', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const noteId = await s.execute(
        "return document.querySelector('.pane.list .row.note.on').dataset.noteId",
      );
      // A second library window on the same library.
      await s.invoke('automation_activate_menu_item', { payload: { action: 'app.new-window' } });
      const deadline = Date.now() + 10000;
      let handles = await s.windowHandles();
      while (handles.length < 2 && Date.now() < deadline) {
        await sleep(100);
        handles = await s.windowHandles();
      }
      assert.equal(handles.length, 2);
      const labels = {};
      for (const h of handles) {
        await s.req('POST', '/window', { handle: h });
        labels[await s.execute('return window.vexaluneShell.window.label')] = h;
      }
      // The second window opens the same note and saves an edit of it.
      await s.req('POST', '/window', { handle: labels['main-2'] });
      await waitForList(s);
      await s.waitFor("return document.querySelector('textarea.doc-title') !== null");
      await type(s, 'textarea.doc-title', ' (from window 2)');
      await s.waitFor(
        "return document.querySelector('.status.saved') !== null && !document.querySelector('.status.editing')",
      );
      await s.waitFor(
        `return [...document.querySelectorAll('.row.note .name')].some((e) => e.textContent.endsWith('(from window 2)'))`,
      );
      // The first window, still on the older revision, edits the same note.
      await s.req('POST', '/window', { handle: labels.main });
      assert.equal(
        await s.execute("return document.querySelector('.pane.list .row.note.on').dataset.noteId"),
        noteId,
      );
      await type(s, 'textarea.doc-title', ' (from window 1)');
      await s.waitFor("return document.querySelector('.banner.error') !== null", 10000);
      assert.equal(
        await s.execute("return document.querySelector('.banner.error span').textContent"),
        'This note changed elsewhere. Your draft is kept. Copy it before reloading the saved version. Retry cannot overwrite a conflicting revision.',
      );
      assert.match(
        await s.execute("return document.querySelector('textarea.doc-title').value"),
        /\(from window 1\)$/,
      );
      const stored = await s.executeAsync(
        'const done = arguments[1]; window.vexaluneShell.invoke("vx_get_note", { payload: { id: arguments[0] } }).then(done, (e) => done({ error: e }));',
        noteId,
      );
      assert.match(stored.title, /\(from window 2\)$/);
    });
  });

  // D-Bus libraries wait 25 s for a bus that does not answer, or for ever
  // while it never finishes the handshake; the start must not.
  it('starts to its first rows without a session bus, and beside one that never answers', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vexalune-no-bus-'));
    const silentPath = join(folder, 'silent-bus');
    const held = [];
    const silent = createServer((socket) => held.push(socket));
    await new Promise((resolve) => silent.listen(silentPath, resolve));
    try {
      for (const [name, busArg] of [
        ['no bus', '--vx-unset-env=DBUS_SESSION_BUS_ADDRESS'],
        ['a silent bus', `--vx-env=DBUS_SESSION_BUS_ADDRESS=unix:path=${silentPath}`],
      ]) {
        const home = mkdtempSync(join(folder, 'home-'));
        const startFile = join(home, 'started');
        // On the default data directory, where the application registers on the bus.
        await launched(
          async (s) => {
            await s.setScriptTimeout(90000);
            const page = await s.executeAsync(`const done = arguments[0];
              const poll = () => {
                const mark = performance.getEntriesByName('vexalune:note-rows-painted')[0];
                if (mark) done({ origin: performance.timeOrigin, painted: mark.startTime });
                else setTimeout(poll, 10);
              };
              poll();`);
            const started = Number(readFileSync(startFile, 'utf8'));
            const navigation = page.origin - started;
            assert.ok(
              navigation < 20000,
              `${name}: the page started ${navigation} ms after launch`,
            );
            assert.equal((await texts(s, '.pane.list .row.note')).length, 6, name);
          },
          {
            xdgDataHome: home,
            extraArgs: ['--vx-unset-env=XDG_RUNTIME_DIR', busArg, `--vx-start-file=${startFile}`],
          },
        );
      }
    } finally {
      for (const socket of held) socket.destroy();
      silent.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('the scroll bar dragged through 100 000 rows never leaves the list without rows for more than a frame', async () => {
    const COUNT = 100000;
    await launched(async (s) => {
      await waitForList(s);
      await s.setScriptTimeout(600000);
      const imported = await s.req(
        'POST',
        '/execute/async',
        {
          script: `const [count, done] = arguments;
            const notesLibrary = ${notesLibrary.toString()};
            window.vexaluneShell.invoke('vx_import_library', { payload: { library: notesLibrary(count, [], Date.now(), { name: 'Many', words: '' }) } })
              .then((r) => done(r.importedNotes), (e) => done(String(e && e.message)));`,
          args: [COUNT],
        },
        600000,
      );
      assert.equal(imported, COUNT);
      // All Notes chosen again lists them.
      await click(s, '.row.smart');
      await s.waitFor(
        `const box = document.querySelector('.pane.list .note-rows');
         const row = document.querySelector('.pane.list .row.note');
         return box && row && parseFloat(box.style.height) / row.offsetHeight > ${COUNT}`,
        120000,
      );
      const xid = String(await ok(s.invoke('automation_window_xid')));
      const geometry = Object.fromEntries(
        driver
          .xdotool('getwindowgeometry', '--shell', xid)
          .trim()
          .split('\n')
          .map((l) => l.split('=')),
      );
      const box =
        await s.execute(`const r = document.querySelector('.pane.list .scrolls').getBoundingClientRect();
        return { right: r.right, top: r.top, bottom: r.bottom, iw: innerWidth, ih: innerHeight }`);
      const dx = Number(geometry.X) + Number(geometry.WIDTH) - box.iw;
      const dy = Number(geometry.Y) + Number(geometry.HEIGHT) - box.ih;
      // The overlay scroll bar lies a few pixels inside the list's right edge.
      const x = Math.round(dx + box.right - 9);
      const top = Math.round(dy + box.top + 6);
      const bottom = Math.round(dy + box.bottom - 2);
      // In each animation frame: how many rows are inside the list's view.
      await s.execute(`const scroller = document.querySelector('.pane.list .scrolls');
        window.__frames = [];
        const step = () => {
          const view = scroller.getBoundingClientRect();
          let shown = 0;
          for (const row of scroller.querySelectorAll('.row.note')) {
            const r = row.getBoundingClientRect();
            if (r.bottom > view.top && r.top < view.bottom) shown += 1;
          }
          window.__frames.push({ top: scroller.scrollTop, shown });
          if (!window.__framesStop) requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
        return null`);
      driver.xdotool('windowfocus', '--sync', xid);
      driver.xdotool('mousemove', x, top);
      await sleep(200);
      driver.xdotool('mousedown', 1);
      for (let i = 1; i <= 40; i += 1) {
        driver.xdotool('mousemove', x, Math.round(top + ((bottom - top) * i) / 40));
        await sleep(30);
      }
      await sleep(300);
      driver.xdotool('mouseup', 1);
      await sleep(300);
      const frames = await s.execute('window.__framesStop = true; return window.__frames');
      const end = await s.execute(`const el = document.querySelector('.pane.list .scrolls');
        return { top: el.scrollTop, max: el.scrollHeight - el.clientHeight,
                 last: [...el.querySelectorAll('.row.note .name')].pop()?.textContent }`);
      // Through every row: the drag reached the end of the list.
      assert.ok(end.top >= end.max - 2, `the drag stopped at ${end.top} of ${end.max}`);
      assert.equal(end.last, 'Note 0');
      let run = 0;
      let longest = 0;
      for (const f of frames) {
        run = f.shown === 0 ? run + 1 : 0;
        longest = Math.max(longest, run);
      }
      assert.ok(frames.length > 20, `only ${frames.length} frames were seen`);
      assert.ok(longest <= 1, `${longest} frames in a row showed no rows`);
      // And on the X screen, once the drag ended: rows drawn in the list.
      const shot = screenshot(driver.xvfb.display);
      const ink = inkIn(shot, {
        x: dx + box.right - 300,
        y: dy + box.top + 10,
        width: 250,
        height: box.bottom - box.top - 20,
      });
      assert.ok(ink > 200, `the list shows ${ink} pixels of ink`);
    });
  });
});
