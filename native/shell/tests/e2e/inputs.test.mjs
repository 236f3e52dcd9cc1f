// Big inputs in the real application: a library file of hundreds of
// megabytes imported through File > Import…, with the memory of every
// process of the application measured, and a picture of megabytes and a
// long text pasted from the X clipboard with real keys, while the page's
// frames are timed. What was stored is read from the library file after
// the application has quit.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activate,
  click,
  launched,
  ok,
  queryRows,
  sleep,
  suiteDriver,
  waitForList,
} from './app-session.mjs';
import {
  FRAME_PROBE,
  longText,
  noisePng,
  peakMemory,
  sha256,
  writeLibraryFile,
} from './big-inputs.mjs';
import {
  inkIn,
  saveScreenshot,
  screenshot,
  textBoxesOnScreen,
  blocksWithoutInk,
} from './screen.mjs';
import { windowGeometry } from './x11.mjs';

const driver = suiteDriver();
const x11 = () => ({ ...process.env, DISPLAY: driver.xvfb.display });
const xdotool = (...args) => driver.xdotool(...args);
const MiB = 1024 * 1024;

const appPid = (s) => Number(readFileSync(`${s.statusFile}.pid`, 'utf8'));

async function endsCleanly(s) {
  await ok(activate(s, 'app.quit'));
  assert.equal(await s.exitStatus(60000), 0, 'the application ended cleanly');
}

// Every alert of the page from now on, kept instead of shown.
const CAPTURE_ALERTS =
  'window.__alerts = []; window.alert = (m) => window.__alerts.push(String(m)); return null';

async function focusWindow(s) {
  const label = await s.execute('return window.vexaluneShell.window.label');
  await ok(s.invoke('automation_focus_window', { payload: { label } }));
  const xid = String(await ok(s.invoke('automation_window_xid')));
  xdotool('windowfocus', '--sync', xid);
  return xid;
}

// A new note titled `title`, the caret in its body.
async function newNote(s, title) {
  await click(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  const xid = await focusWindow(s);
  xdotool('type', '--delay', 5, title);
  xdotool('key', 'Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
  return xid;
}

// Puts `file` on the X clipboard as `type`; xclip serves it until killed.
async function onClipboard(file, type) {
  const owner = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i', file, '-loops', '0'], {
    env: x11(),
    stdio: 'ignore',
  });
  await sleep(400);
  return owner;
}

const tempDir = () => mkdtempSync(join(tmpdir(), 'vexalune-inputs-'));

describe('a big library file imported', () => {
  it('costs at most three times its size over every process of the application', async () => {
    const dir = tempDir();
    const file = join(dir, 'big-library.json');
    const { size, checksums } = writeLibraryFile(file, {
      // Large enough that the processes' own start-up memory (some 350 MiB)
      // does not hide what the import costs.
      notes: 500_000,
      attachments: 160,
      attachmentBytes: MiB + 12345,
      folder: 'Big import',
    });
    let peaks;
    try {
      const session = await launched(
        driver,
        async (s) => {
          await waitForList(s);
          await s.execute(CAPTURE_ALERTS);
          await ok(s.invoke('automation_answer_dialogs', { payload: [{ path: file }] }));
          assert.equal((await activate(s, 'app.import-library')).value, true);
          await s.waitFor(
            "return [...document.querySelectorAll('.pane.sidebar .row')].some((r) => r.textContent.includes('Big import'))",
            240000,
          );
          peaks = peakMemory(appPid(s));
          assert.deepEqual(await s.execute('return window.__alerts'), []);
          await endsCleanly(s);
        },
        { scriptTimeoutMs: 250000 },
      );
      const total = peaks.reduce((sum, p) => sum + p.peak, 0);
      console.log(
        `import of ${(size / MiB).toFixed(0)} MiB: peak ${(total / MiB).toFixed(0)} MiB over ` +
          peaks.map((p) => `${p.name} ${(p.peak / MiB).toFixed(0)}`).join(', '),
      );
      assert.ok(peaks.length >= 2, 'the shell and its web process were measured');
      assert.ok(total <= 3 * size, `peak ${total} bytes for a file of ${size}`);

      const [counts] = queryRows(
        session.dataDir,
        "SELECT (SELECT count(*) FROM notes WHERE folder_id = (SELECT id FROM folders WHERE name = 'Big import')) AS notes, (SELECT count(*) FROM attachments WHERE original_name LIKE 'picture-%') AS pictures, (SELECT count(*) FROM note_attachments) AS links",
      );
      assert.deepEqual(counts, { notes: 500_000, pictures: 160, links: 160 });
      const stored = queryRows(
        session.dataDir,
        "SELECT id, original_name AS name, checksum FROM attachments WHERE original_name LIKE 'picture-%'",
      );
      for (const row of stored) {
        const i = Number(row.name.match(/\d+/)[0]);
        assert.equal(row.checksum, checksums[i]);
        assert.equal(
          sha256(readFileSync(join(session.dataDir, 'attachments', row.id))),
          checksums[i],
        );
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('names the reason of every failure, and a file that cannot fit is refused unread', async () => {
    const dir = tempDir();
    const cut = join(dir, 'cut.json');
    writeFileSync(cut, '{"schemaVersion":1,"folders":[{"id":"f"');
    const wrong = join(dir, 'wrong.json');
    writeFileSync(
      wrong,
      '{"schemaVersion":1,"contentVersion":1,"exportedAt":1,"app":{"name":"x","version":"y"},"folders":[],"notes":[{"id":"n"}],"attachments":[],"noteAttachments":[]}',
    );
    // A sparse terabyte: refused by its size, never read.
    const huge = join(dir, 'huge.json');
    writeFileSync(huge, '');
    truncateSync(huge, 2 ** 40);
    try {
      const session = await launched(driver, async (s) => {
        await waitForList(s);
        await s.execute(CAPTURE_ALERTS);
        const cases = [
          [cut, /^Import failed: parse error at line 1, column \d+: /],
          [wrong, /^Import failed: missing field `folderId`$/],
          [
            huge,
            /^Import failed: The file is too large to import on this machine: it needs about 1649\.5 GB of memory, and \d+\.\d GB is free$/,
          ],
        ];
        for (const [path, expected] of cases) {
          await ok(s.invoke('automation_answer_dialogs', { payload: [{ path }] }));
          assert.equal((await activate(s, 'app.import-library')).value, true);
          const alerts = JSON.parse(
            await s.waitFor(
              'return window.__alerts.length > 0 && JSON.stringify(window.__alerts)',
              20000,
            ),
          );
          await s.execute('window.__alerts.length = 0; return null');
          assert.equal(alerts.length, 1);
          assert.match(alerts[0], expected);
        }
        await endsCleanly(s);
      });
      assert.deepEqual(
        queryRows(
          session.dataDir,
          "SELECT count(*) AS n FROM folders WHERE id NOT LIKE 'seed-%' AND id != 'inbox'",
        ),
        [{ n: 0 }],
      );
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

// The image of the pane's first picture on the screen, in screen coordinates.
async function imageOnScreen(s, xid) {
  const g = windowGeometry(xdotool, xid);
  const page = await s.execute(`
    const img = document.querySelector('.pane.editor .image-attachment img');
    const r = img.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height,
             innerWidth: window.innerWidth, innerHeight: window.innerHeight };`);
  const dx = g.X + g.WIDTH - page.innerWidth;
  const dy = g.Y + g.HEIGHT - page.innerHeight;
  return { x: page.x + dx, y: page.y + dy, width: page.width, height: page.height };
}

describe('a picture of megabytes pasted from the X clipboard', () => {
  it('is stored byte for byte and drawn whole, the window answering meanwhile', async () => {
    const dir = tempDir();
    const { png, height } = noisePng(7 * MiB);
    const file = join(dir, 'tall.png');
    writeFileSync(file, png);
    const owner = await onClipboard(file, 'image/png');
    let longest;
    let decoded;
    try {
      const session = await launched(driver, async (s) => {
        await waitForList(s);
        const xid = await newNote(s, 'Big picture');
        await s.execute(FRAME_PROBE);
        // When the picture, read and stored, is in the note.
        await s.execute(`
          new MutationObserver((_, observer) => {
            if (!document.querySelector('.pane.editor .image-attachment')) return;
            window.__insertedAt = performance.now();
            observer.disconnect();
          }).observe(document.querySelector('.pane.editor .tiptap'), { childList: true, subtree: true });
          return null`);
        xdotool('key', '--clearmodifiers', 'ctrl+v');
        await s.waitFor(
          `return document.querySelector('.pane.editor .image-attachment img')?.naturalHeight === ${height}`,
          30000,
        );
        // The frames while the picture was read and stored; decoding it for
        // the screen comes after.
        [longest, decoded] = await s.execute(
          'window.__frames.stop(); return [window.__frames.longestBefore(window.__insertedAt), window.__frames.longest]',
        );
        // The picture's bottom on the screen: a picture cut short leaves it blank.
        await s.execute(
          "document.querySelector('.pane.editor .image-attachment img').scrollIntoView({ block: 'end' }); return null",
        );
        await sleep(1500);
        const box = await imageOnScreen(s, xid);
        const shot = screenshot(driver.xvfb.display);
        const bottom = {
          x: box.x + 4,
          y: Math.min(box.y + box.height, shot.height) - 60,
          width: Math.min(box.width, 400) - 8,
          height: 50,
        };
        const ink = inkIn(shot, bottom);
        if (ink < 500)
          saveScreenshot(driver.xvfb.display, join(tmpdir(), 'vexalune-big-picture.png'));
        assert.ok(
          ink >= 500,
          `ink at the bottom of the picture: ${ink} in ${JSON.stringify(bottom)}`,
        );
        await endsCleanly(s);
      });
      console.log(
        `longest frame while a 7 MiB picture was read and stored: ${longest.toFixed(0)} ms; until drawn: ${decoded.toFixed(0)} ms`,
      );
      assert.ok(longest <= 100, `a frame of ${longest} ms`);
      const stored = queryRows(
        session.dataDir,
        'SELECT id, byte_length, checksum FROM attachments',
      );
      assert.equal(stored.length, 1);
      assert.equal(stored[0].byte_length, png.length);
      assert.equal(stored[0].checksum, sha256(png));
      assert.equal(
        sha256(readFileSync(join(session.dataDir, 'attachments', stored[0].id))),
        sha256(png),
      );
    } finally {
      owner.kill();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('over the limit is refused with the picker’s text, and nothing is stored', async () => {
    const dir = tempDir();
    const file = join(dir, 'huge.png');
    writeFileSync(file, noisePng(10 * MiB + 100_000).png);
    const owner = await onClipboard(file, 'image/png');
    try {
      const session = await launched(driver, async (s) => {
        await waitForList(s);
        await newNote(s, 'Too big');
        await s.execute(CAPTURE_ALERTS);
        xdotool('key', '--clearmodifiers', 'ctrl+v');
        const alerts = JSON.parse(
          await s.waitFor(
            'return window.__alerts.length > 0 && JSON.stringify(window.__alerts)',
            30000,
          ),
        );
        assert.deepEqual(alerts, ['File exceeds the 10 MiB limit']);
        await endsCleanly(s);
      });
      assert.deepEqual(queryRows(session.dataDir, 'SELECT count(*) AS n FROM attachments'), [
        { n: 0 },
      ]);
    } finally {
      owner.kill();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('a long text pasted from the X clipboard', () => {
  // Open: each part costs the engine a layout of every block of the note and
  // ProseMirror a walk over them, so past some 20 000 paragraphs a frame
  // takes over 200 ms and 5 MB does not arrive within 5 minutes.
  it(
    'arrives whole and is drawn, the window answering meanwhile',
    { todo: 'frames of over 200 ms once the note holds tens of thousands of paragraphs' },
    async () => {
      const dir = tempDir();
      const text = longText(5_000_000);
      const file = join(dir, 'long.txt');
      writeFileSync(file, text);
      const owner = await onClipboard(file, 'UTF8_STRING');
      const lines = text.split('\n');
      let longest;
      try {
        const session = await launched(
          driver,
          async (s) => {
            await waitForList(s);
            const xid = await newNote(s, 'Long text');
            await s.execute(FRAME_PROBE);
            xdotool('key', '--clearmodifiers', 'ctrl+v');
            await s.waitFor(
              `const blocks = document.querySelectorAll('.pane.editor .tiptap > p');
             return blocks.length === ${lines.length} &&
               blocks[blocks.length - 1].textContent === ${JSON.stringify(lines.at(-1))}`,
              300000,
            );
            longest = await s.execute('window.__frames.stop(); return window.__frames.longest');
            await sleep(1000);
            // The end of the text is in view: every block shown there is drawn.
            const boxes = (await textBoxesOnScreen(s, xdotool)).filter((b) => b.block === 'p');
            assert.ok(boxes.length > 3, `${boxes.length} blocks in view`);
            const blank = blocksWithoutInk(screenshot(driver.xvfb.display), boxes);
            assert.deepEqual(
              blank.map((b) => b.text.slice(0, 40)),
              [],
            );
            await s.waitFor(
              "return document.querySelector('.toolbar-end .status.saved') !== null",
              60000,
            );
            void xid;
            await endsCleanly(s);
          },
          { scriptTimeoutMs: 320000 },
        );
        console.log(`longest frame while a 5 MB text was pasted: ${longest.toFixed(0)} ms`);
        assert.ok(longest <= 200, `a frame of ${longest} ms`);
        const [stored] = queryRows(
          session.dataDir,
          "SELECT plain_text FROM notes WHERE title = 'Long text'",
        );
        assert.equal(stored.plain_text, text);
      } finally {
        owner.kill();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  );
});
