// The library's files on disk through the real application: the pictures
// survive a library file that is lost or cut to nothing, a library that may
// not be written says so at start and changes nothing, and an export whose
// pictures lack their files is written and says which.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inApp, ok, sleep, suiteDriver, waitForList } from './app-session.mjs';
import { inkIn, saveScreenshot, screenshot } from './screen.mjs';
import { windowGeometry } from './x11.mjs';
import { fileHashes } from './data-files.mjs';

const driver = suiteDriver();

// A 1x1 PNG, and two more pictures that differ from it and from each other.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);
const PICTURES = [
  ['Harbour.png', PNG],
  ['Lighthouse.png', Buffer.concat([PNG, Buffer.from('lighthouse')])],
  ['Dunes.png', Buffer.concat([PNG, Buffer.from('dunes')])],
];

const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));

const ready = (s) => waitForList(s);

// A library whose first demo note shows the three pictures; answers their ids.
async function libraryWithPictures(dataDir) {
  const ids = [];
  await inApp(
    driver,
    async (s) => {
      for (const [name, bytes] of PICTURES) {
        const added = await ok(
          s.invoke('vx_add_attachment', {
            payload: {
              originalName: name,
              mediaType: 'image/png',
              bytesBase64: bytes.toString('base64'),
            },
          }),
        );
        await ok(
          s.invoke('vx_link_attachment', {
            payload: { noteId: 'seed-note-1', attachmentId: added.id },
          }),
        );
        ids.push(added.id);
      }
    },
    { dataDir, ready },
  );
  return ids;
}

const removeLibraryFile = (dataDir) => {
  for (const suffix of ['', '-wal', '-shm'])
    rmSync(join(dataDir, `vexalune.db${suffix}`), { force: true });
};

describe('attachment files', () => {
  it('survive a start with the library file missing, then empty, and serve the old library again', async () => {
    const dataDir = freshDir('vexalune-files-');
    const ids = await libraryWithPictures(dataDir);
    const attachments = join(dataDir, 'attachments');
    // A file of the user's own beside them, under a name no row holds.
    writeFileSync(join(attachments, 'holiday-notes.txt'), 'mine');
    const before = fileHashes(attachments);
    assert.deepEqual(Object.keys(before).sort(), [...ids, 'holiday-notes.txt'].sort());
    // The library as it was: its file and the log SQLite keeps beside it.
    const saved = freshDir('vexalune-saved-');
    const logged = ['vexalune.db', 'vexalune.db-wal'].filter((n) => existsSync(join(dataDir, n)));
    for (const name of logged) copyFileSync(join(dataDir, name), join(saved, name));

    for (const how of ['missing', 'empty']) {
      removeLibraryFile(dataDir);
      if (how === 'empty') writeFileSync(join(dataDir, 'vexalune.db'), '');
      await inApp(
        driver,
        async (s) => {
          // A new demo library, none of whose rows names the pictures.
          const counts = await ok(s.invoke('vx_counts'));
          assert.equal(counts.all, 6, how);
        },
        { dataDir, ready },
      );
      assert.deepEqual(fileHashes(attachments), before, `every file kept with the library ${how}`);
    }

    // The old library put back shows every picture again, byte for byte.
    removeLibraryFile(dataDir);
    for (const name of logged) copyFileSync(join(saved, name), join(dataDir, name));
    await inApp(
      driver,
      async (s) => {
        for (const [i, id] of ids.entries()) {
          const bytes = await ok(s.invoke('vx_get_attachment_bytes', { payload: { id } }));
          assert.equal(bytes, PICTURES[i][1].toString('base64'), PICTURES[i][0]);
        }
      },
      { dataDir, ready },
    );
    assert.deepEqual(fileHashes(attachments), before);
  });
});

describe('a library that may not be written', () => {
  // Each row: what is made read-only, relative to the data directory.
  for (const [what, target, mode] of [
    ['its file', 'vexalune.db', 0o444],
    ['its folder', '.', 0o555],
  ]) {
    it(`with ${what} read-only says so at start, takes no key and quits with nothing written`, async () => {
      const dataDir = freshDir('vexalune-readonly-');
      await inApp(driver, async () => {}, { dataDir, ready });
      const path = join(dataDir, target);
      const kept = statSync(path).mode & 0o777;
      // SQLite's shared-memory index beside the log is its own scratch file.
      const files = () => {
        const all = fileHashes(dataDir);
        delete all['vexalune.db-shm'];
        return all;
      };
      const before = files();
      chmodSync(path, mode);
      try {
        let firstNote;
        await inApp(
          driver,
          async (s) => {
            // Shown at start, before anything is typed.
            const notice = await s.execute(
              "return document.querySelector('.read-only-notice')?.textContent ?? null",
            );
            const shown = join(dataDir, target === '.' ? '' : target).replace(/\/$/, '');
            assert.equal(
              notice,
              `This library is read-only: the ${what === 'its file' ? 'file' : 'folder'} "${shown}" is read-only. Changes cannot be saved.`,
            );
            firstNote = await s.execute(
              "return document.querySelector('textarea.doc-title').value",
            );
            // Real keys into the body and the title change nothing.
            const xid = String((await s.invoke('automation_window_xid')).value);
            driver.xdotool('windowfocus', '--sync', xid);
            // The page sits at the bottom of its window, below the menu bar.
            const g = windowGeometry(driver.xdotool, xid);
            const page = await s.execute('return { w: window.innerWidth, h: window.innerHeight }');
            const toScreen = (b) => ({
              ...b,
              x: b.x + g.X + g.WIDTH - page.w,
              y: b.y + g.Y + g.HEIGHT - page.h,
            });
            const rect = (css) =>
              s.execute(
                `const r = document.querySelector(arguments[0]).getBoundingClientRect();
                 return { x: r.left, y: r.top, width: r.width, height: r.height };`,
                css,
              );
            const body = toScreen(await rect('.tiptap'));
            driver.xdotool('mousemove', '--sync', Math.round(body.x + 20), Math.round(body.y + 10));
            driver.xdotool('click', '1');
            driver.xdotool('type', '--delay', 5, '--', 'typed away');
            await s.execute("document.querySelector('textarea.doc-title').focus(); return null");
            driver.xdotool('type', '--delay', 5, '--', 'more');
            await sleep(600);
            assert.equal(
              await s.execute("return document.querySelector('textarea.doc-title').value"),
              firstNote,
            );
            assert.ok(
              !(await s.execute("return document.querySelector('.tiptap').textContent")).includes(
                'typed',
              ),
            );
            assert.equal(await s.execute("return document.querySelectorAll('.banner').length"), 0);
            // The notice is on the screen: ink where its text is.
            const ink = inkIn(
              screenshot(driver.xvfb.display),
              toScreen(await rect('.read-only-notice')),
            );
            if (ink < 50) {
              const file = join(tmpdir(), `vexalune-readonly-${Date.now()}.png`);
              saveScreenshot(driver.xvfb.display, file);
              assert.fail(`the notice shows no text on screen (${ink} pixels of ink); see ${file}`);
            }
          },
          { dataDir, ready },
        );
      } finally {
        chmodSync(path, kept);
      }
      // Quit worked, and the library, its log and everything beside them are
      // as they were.
      assert.deepEqual(files(), before);
    });
  }
});

describe('export', () => {
  it('with picture files missing writes the file and names them in the banner', async () => {
    const dataDir = freshDir('vexalune-export-');
    const ids = await libraryWithPictures(dataDir);
    // One file gone, one that cannot be read as a file.
    rmSync(join(dataDir, 'attachments', ids[0]));
    rmSync(join(dataDir, 'attachments', ids[2]));
    mkdirSync(join(dataDir, 'attachments', ids[2]));
    const exportFile = join(freshDir('vexalune-exported-'), 'library.json');
    await inApp(
      driver,
      async (s) => {
        await s.invoke('automation_answer_dialogs', { payload: [{ path: exportFile }] });
        assert.equal(
          await ok(
            s.invoke('automation_activate_menu_item', {
              payload: { action: 'app.export-library' },
            }),
          ),
          true,
        );
        await s.waitFor("return document.querySelector('.banner.warn') !== null", 15000);
        assert.equal(
          await s.execute("return document.querySelector('.banner.warn span').textContent"),
          'Exported, but 2 pictures have no file and are empty in the export: "Harbour.png", "Dunes.png"',
        );
      },
      { dataDir, ready },
    );
    const exported = JSON.parse(readFileSync(exportFile, 'utf8'));
    assert.equal(exported.notes.length, 6);
    assert.equal('missingAttachmentFiles' in exported, false);
    const byName = Object.fromEntries(exported.attachments.map((a) => [a.originalName, a]));
    assert.equal(byName['Harbour.png'].dataBase64, '');
    assert.equal(byName['Dunes.png'].dataBase64, '');
    assert.equal(byName['Lighthouse.png'].dataBase64, PICTURES[1][1].toString('base64'));
    assert.equal(byName['Harbour.png'].byteLength, PNG.length);
  });
});
