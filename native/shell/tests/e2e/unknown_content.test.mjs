// Notes whose content the editor does not know, imported from a library
// file: they open read-only with a notice, in the library window and in a
// note window, and nothing the user types, duplicates or exports changes
// them. The library file is compared byte for byte after quitting.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activate,
  canonical,
  inApp as inAppWith,
  label,
  ok,
  queryRows,
  sleep,
  suiteDriver,
  switchToLabel,
  waitForMenu,
} from './app-session.mjs';
import { assertInkIn, clickOnScreen, elementBoxesOnScreen } from './screen.mjs';
import { focusForKeys, realKeys } from './x11.mjs';

const NOTICE = 'This note holds content that this version of Vexalune cannot show.';

const driver = suiteDriver();
const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));
const { typeText } = realKeys(driver.xdotool);

const text = (value, marks) =>
  marks ? { type: 'text', text: value, marks } : { type: 'text', text: value };
const para = (...content) => ({ type: 'paragraph', content });

// Title → stored content, as another program might have written it.
const CONTENTS = {
  Highlighted: {
    type: 'doc',
    content: [
      para(text('First paragraph stays')),
      para(
        text('Second holds '),
        text('a highlight', [{ type: 'highlight', attrs: { color: 'yellow' } }]),
      ),
      para(text('Third paragraph stays')),
    ],
  },
  Mentioned: {
    type: 'doc',
    content: [
      para(text('Ask '), { type: 'mention', attrs: { id: 'u7', label: 'Ana' } }, text(' today')),
    ],
  },
  'Text content': 'A note whose content is a text\nof two lines',
};

function libraryFile(dir) {
  const file = join(dir, 'odd-library.json');
  const notes = Object.entries(CONTENTS).map(([title, content], i) => ({
    id: `odd-${i}`,
    folderId: 'kept',
    title,
    content,
    contentVersion: 1,
    plainText: '',
    createdAt: 1000,
    updatedAt: 1000 + i,
    revision: 4,
    archivedAt: null,
    trashedAt: null,
  }));
  const library = {
    schemaVersion: 1,
    contentVersion: 1,
    exportedAt: 5000,
    app: { name: 'Vexalune', version: '0.1.0' },
    folders: [
      {
        id: 'kept',
        parentId: null,
        name: 'Kept',
        siblingOrder: 0,
        createdAt: 1000,
        updatedAt: 1000,
        protectedRole: null,
      },
    ],
    notes,
    attachments: [],
    noteAttachments: [],
  };
  writeFileSync(file, JSON.stringify(library));
  return file;
}

const focusWindow = async (s) => focusForKeys(s, driver.xdotool, await label(s));
const realClick = (s, css) => clickOnScreen(s, driver.xdotool, css);

const rowOf = (s, title) =>
  s.execute(
    `return [...document.querySelectorAll('.pane.list .row.note')]
       .find((r) => r.querySelector('.name').textContent === arguments[0])?.dataset.noteId ?? null`,
    title,
  );

// The note is open read-only with the notice on the screen, and keys typed
// into its body and title change nothing of what it shows.
async function refusesTyping(s, title, shotName) {
  await s.waitFor(
    `return document.querySelector('.pane.editor .content-notice')?.textContent.includes(${JSON.stringify(NOTICE)}) &&
            document.querySelector('textarea.doc-title')?.value === ${JSON.stringify(title)}`,
    15000,
  );
  const before = await s.execute("return document.querySelector('.pane.editor .tiptap').innerHTML");
  await realClick(s, '.pane.editor .tiptap > p');
  typeText(' ok');
  await realClick(s, 'textarea.doc-title');
  typeText(' ok');
  await sleep(800);
  assert.equal(
    await s.execute("return document.querySelector('.pane.editor .tiptap').innerHTML"),
    before,
  );
  assert.equal(await s.execute("return document.querySelector('textarea.doc-title').value"), title);
  assert.equal(
    await s.execute(
      "return document.querySelector('.pane.editor .tiptap').getAttribute('contenteditable')",
    ),
    'false',
  );
  const notices = await elementBoxesOnScreen(s, driver.xdotool, '.pane.editor .content-notice');
  assert.equal(notices.length, 1, 'the notice is shown');
  assertInkIn(driver.xvfb.display, notices, shotName, 50);
}

describe('content the editor does not know', () => {
  it('opens read-only in both windows and stays byte for byte through typing, duplicate and export', async () => {
    const dir = freshDir('vexalune-odd-');
    const file = libraryFile(dir);
    const exportFile = join(dir, 'exported.json');
    const session = await inAppWith(driver, async (s) => {
      await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
      await focusWindow(s);
      await ok(s.invoke('automation_answer_dialogs', { payload: [{ path: file }] }));
      assert.equal(await ok(activate(s, 'app.import-library')), true);
      await s
        .waitFor(
          "return [...document.querySelectorAll('.folder-tree .row.folder .name')].some((e) => e.textContent === 'Kept')",
          15000,
        )
        .catch(async (error) => {
          const banner = await s.execute(
            "return document.querySelector('.banner')?.textContent ?? null",
          );
          throw new Error(`${error.message}; banner: ${banner}`);
        });
      const folders = await elementBoxesOnScreen(s, driver.xdotool, '.folder-tree .row.folder');
      const kept = folders.find((b) => b.text.includes('Kept'));
      driver.xdotool(
        'mousemove',
        Math.round(kept.x + kept.width / 2),
        Math.round(kept.y + kept.height / 2),
      );
      driver.xdotool('click', 1);
      await s.waitFor(
        "return document.querySelectorAll('.pane.list .row.note').length === 3",
        15000,
      );
      for (const title of Object.keys(CONTENTS)) {
        const id = await rowOf(s, title);
        await realClick(s, `.pane.list .row.note[data-note-id="${id}"]`);
        await refusesTyping(s, title, `vexalune-odd-${id}.png`);
      }

      // Each note in its own window: no endless "Loading note…".
      for (const title of Object.keys(CONTENTS)) {
        const id = await rowOf(s, title);
        await realClick(s, `.pane.list .row.note[data-note-id="${id}"]`);
        await waitForMenu(s, (m) => m.items['app.note-open-window'].enabled);
        assert.equal(await ok(activate(s, 'app.note-open-window')), true);
        await switchToLabel(s, `note-${id.replace(/[^A-Za-z0-9]/g, '').slice(0, 40)}`);
        await focusWindow(s);
        await refusesTyping(s, title, `vexalune-odd-window-${id}.png`);
        await switchToLabel(s, 'main');
        await focusWindow(s);
      }

      await realClick(s, `.pane.list .row.note[data-note-id="${await rowOf(s, 'Highlighted')}"]`);
      await waitForMenu(s, (m) => m.items['app.note-duplicate'].enabled);
      assert.equal(await ok(activate(s, 'app.note-duplicate')), true);
      await s.waitFor(
        "return document.querySelectorAll('.pane.list .row.note').length === 4",
        15000,
      );

      await ok(s.invoke('automation_answer_dialogs', { payload: [{ path: exportFile }] }));
      assert.equal(await ok(activate(s, 'app.export-library')), true);
      const deadline = Date.now() + 15000;
      while (!existsSync(exportFile) || readFileSync(exportFile, 'utf8').trim().slice(-1) !== '}') {
        assert.ok(Date.now() < deadline, 'the export file was never written');
        await sleep(100);
      }
    });

    const rows = queryRows(
      session.dataDir,
      "SELECT title, content_json, revision FROM notes WHERE folder_id IN (SELECT id FROM folders WHERE name = 'Kept')",
    );
    const exported = JSON.parse(readFileSync(exportFile, 'utf8')).notes;
    const expected = [...Object.entries(CONTENTS), ['Highlighted (copy)', CONTENTS.Highlighted]];
    assert.deepEqual(rows.map((r) => r.title).sort(), expected.map(([t]) => t).sort());
    for (const [title, content] of expected) {
      const row = rows.find((r) => r.title === title);
      assert.equal(row.content_json, canonical(content), `${title}: stored byte for byte`);
      assert.equal(row.revision, title.endsWith('(copy)') ? 1 : 4, `${title}: never saved`);
      assert.deepEqual(
        exported.find((n) => n.title === title)?.content,
        content,
        `${title}: exported`,
      );
    }
  });
});
