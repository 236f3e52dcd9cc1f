// Note windows and the menu bar in the real application: a note in its own
// window, its title, its edits reaching the library window, closing and
// quitting with unsaved text, a failed save, and the menu bar following and
// driving the library window. Each session runs on a fresh data directory.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activate,
  click,
  menuItems,
  ok,
  readDatabase,
  sleep,
  suiteSessions,
  switchToLabel,
  texts,
  type,
  waitForHandles,
  waitForList,
  waitForMenu,
  windowTitle,
} from './app-session.mjs';

const { launched } = suiteSessions();

// Shows the smart folder `name` and waits until note `id` is selected in it.
async function showScope(s, name, id) {
  await s.execute(
    "[...document.querySelectorAll('.row.smart')].find((e) => e.querySelector('.name').textContent === arguments[0]).click(); return null",
    name,
  );
  await s.waitFor(
    `return document.querySelector('.pane.list .row.note.on')?.dataset.noteId === ${JSON.stringify(id)}`,
  );
}

const selectedNoteId = (s) =>
  s.execute("return document.querySelector('.pane.list .row.note.on').dataset.noteId");
const noteIds = (s) =>
  s.execute(
    "return [...document.querySelectorAll('.pane.list .row.note')].map((e) => e.dataset.noteId)",
  );
const noteLabel = (id) => `note-${id.replace(/[^A-Za-z0-9]/g, '').slice(0, 40)}`;
const storedTitle = (dataDir, id) =>
  readDatabase(dataDir, `SELECT title FROM notes WHERE id = '${id}'`)[0]?.[0];

// Opens the note's window from the main window's menu bar and waits for its editor.
async function openFromMenuBar(s, noteId) {
  await click(s, `.pane.list .row.note[data-note-id="${noteId}"]`);
  await s.waitFor(
    `return document.querySelector('.pane.list .row.note.on')?.dataset.noteId === ${JSON.stringify(noteId)}`,
  );
  await waitForMenu(s, (m) => m.items['app.note-open-window'].enabled);
  assert.equal(await ok(activate(s, 'app.note-open-window')), true);
  await switchToLabel(s, noteLabel(noteId));
  await s.waitFor("return document.querySelector('.note-window-app textarea.doc-title') !== null");
}

// Types at the end of the editor's title field.
async function typeTitle(s, text) {
  await type(s, 'textarea.doc-title', text);
}

describe('note windows', () => {
  it('opens from the note menu and the menu bar; a second request focuses the open one', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const [, second] = await noteIds(s);
      const expected = (await texts(s, `.row.note[data-note-id="${second}"] .name`))[0];
      // The list row's own menu.
      await s.execute(
        `const row = document.querySelector('.row.note[data-note-id="${second}"]');
         const r = row.getBoundingClientRect();
         row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: r.left + 10, clientY: r.top + 10 }));
         return null`,
      );
      await s.waitFor("return document.querySelector('.context-menu') !== null");
      await s.execute(
        "[...document.querySelectorAll('.context-menu [role=menuitem]')].find((e) => e.textContent === 'Open in new window').click(); return null",
      );
      await waitForHandles(s, 2);
      await switchToLabel(s, noteLabel(second));
      await s.waitFor("return document.querySelector('.note-window-app') !== null");
      // Only the editor: no sidebar, no list, no note actions button.
      assert.equal(
        await s.execute("return document.querySelectorAll('.pane.list, .pane.sidebar').length"),
        0,
      );
      assert.equal(
        await s.execute('return document.querySelector(\'button[title="Note actions"]\')'),
        null,
      );
      assert.equal(
        await s.execute("return document.querySelector('textarea.doc-title').value"),
        expected,
      );
      assert.equal(await windowTitle(s), expected.trim() || 'Untitled');

      // Again from the menu bar of the main window, now in front.
      await switchToLabel(s, 'main');
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      await s.waitFor('return document.hasFocus()');
      await click(s, `.pane.list .row.note[data-note-id="${second}"]`);
      await waitForMenu(s, (m) => m.items['app.note-open-window'].enabled);
      assert.equal(await ok(activate(s, 'app.note-open-window')), true);
      await s.roundTrip();
      assert.equal((await s.windowHandles()).length, 2);
      await switchToLabel(s, noteLabel(second));
      await s.waitFor('return document.hasFocus()');
    });
  });

  it('the window title follows the title as it is typed, and the edit reaches the library window', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const [, second] = await noteIds(s);
      // Counts the library window's whole lists and its questions for the notes since.
      await s.execute(`
        const channel = window.webkit.messageHandlers.vexalune;
        const post = channel.postMessage.bind(channel);
        window.__sent = { lists: 0, since: 0 };
        channel.postMessage = (text) => {
          if (text.includes('"vx_list_notes"')) window.__sent.lists += 1;
          if (text.includes('"vx_notes_since"')) window.__sent.since += 1;
          return post(text);
        };
        return true;`);
      await openFromMenuBar(s, second);
      // An empty title is "Untitled"; every keystroke retitles the window.
      const length = await s.execute(
        "return document.querySelector('textarea.doc-title').value.length",
      );
      await typeTitle(s, '\uE003'.repeat(length));
      await s.waitFor("return document.querySelector('textarea.doc-title').value === ''");
      assert.equal(await windowTitle(s), 'Untitled');
      for (const [key, shown] of [
        [' ', 'Untitled'],
        ['T', 'T'],
        ['r', 'Tr'],
        ['i', 'Tri'],
        ['p', 'Trip'],
      ]) {
        await typeTitle(s, key);
        assert.equal(await windowTitle(s), shown);
      }
      await s.waitFor("return document.querySelector('.status.saved') !== null", 10000);
      assert.equal(storedTitle(s.dataDir, second), ' Trip');

      // The library window shows the edit once it comes to the front again,
      // from the note the store names since its list, not a whole list.
      await switchToLabel(s, 'main');
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      await s.waitFor(
        `return document.querySelector('.row.note[data-note-id="${second}"] .name')?.textContent === ' Trip'`,
        10000,
      );
      const sent = await s.execute('return window.__sent');
      assert.equal(sent.lists, 0, JSON.stringify(sent));
      assert.ok(sent.since > 0, JSON.stringify(sent));
      // The open note is read again after the list, in a round trip of its own.
      await s.waitFor(
        "return document.querySelector('textarea.doc-title')?.value === ' Trip'",
        10000,
      );
    });
  });

  // Each well inside the 400 ms before the edit would be saved.
  for (const [name, close] of [
    ["Ctrl+W's item", async (s) => assert.equal(await ok(activate(s, 'win.close')), true)],
    // WebDriver's Close Window: the view itself asks to be closed.
    ["the view's own close request", (s) => s.req('DELETE', '/window')],
  ]) {
    it(`closing a window right after typing keeps the text: ${name}`, async () => {
      await launched(async (s) => {
        await waitForList(s);
        const [, second] = await noteIds(s);
        await openFromMenuBar(s, second);
        await typeTitle(s, ' closed at once');
        await close(s);
        await waitForHandles(s, 1);
        assert.match(storedTitle(s.dataDir, second), / closed at once$/);
        await switchToLabel(s, 'main');
      });
    });
  }

  // Ending the WebDriver session closes every view, as a close request of the
  // view itself, while the saves of the Quit may still run; WebDriver then
  // ends the launcher, so the status is known only when the session waits.
  for (const [name, untilExit] of [
    ['the application ends by itself', true],
    ['the session ends at once', false],
  ]) {
    it(`Quit with unsaved text in two windows keeps both: ${name}`, async () => {
      let first;
      let second;
      const session = await launched(async (s) => {
        await waitForList(s);
        [first, second] = await noteIds(s);
        await openFromMenuBar(s, second);
        await switchToLabel(s, 'main');
        await click(s, `.pane.list .row.note[data-note-id="${first}"]`);
        await s.waitFor(
          `return document.querySelector('.pane.list .row.note.on')?.dataset.noteId === ${JSON.stringify(first)}`,
        );
        await typeTitle(s, ' (main)');
        await switchToLabel(s, noteLabel(second));
        await typeTitle(s, ' (note window)');
        assert.equal(await ok(activate(s, 'app.quit')), true);
        if (untilExit) assert.equal(await s.exitStatus(), 0);
      });
      const kept = () =>
        / \(main\)$/.test(storedTitle(session.dataDir, first) ?? '') &&
        / \(note window\)$/.test(storedTitle(session.dataDir, second) ?? '');
      // Without the status, the stored titles are the sign that it has ended.
      for (let i = 0; !untilExit && !kept() && i < 150; i += 1) await sleep(100);
      assert.match(storedTitle(session.dataDir, first), / \(main\)$/);
      assert.match(storedTitle(session.dataDir, second), / \(note window\)$/);
    });
  }

  it('a failed save keeps the window open and shows the banner', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const [, second] = await noteIds(s);
      await openFromMenuBar(s, second);
      // Another writer saves the note first: this window's next save conflicts.
      const stored = await ok(s.invoke('vx_get_note', { payload: { id: second } }));
      await ok(
        s.invoke('vx_save_note', {
          payload: {
            noteId: second,
            expectedRevision: stored.revision,
            title: 'Saved elsewhere',
            content: stored.content,
          },
        }),
      );
      await typeTitle(s, ' (draft)');
      assert.equal(await ok(activate(s, 'win.close')), true);
      await s.waitFor("return document.querySelector('.banner.error') !== null", 10000);
      await s.waitFor("return document.querySelector('.closing-overlay') === null");
      await s.roundTrip();
      assert.equal((await s.windowHandles()).length, 2);
      // The close's own failure replaces the conflict notice.
      assert.equal(
        await s.execute("return document.querySelector('.banner.error span').textContent"),
        `Revision conflict for note ${second}: expected 1, found 2`,
      );
      assert.match(
        await s.execute("return document.querySelector('textarea.doc-title').value"),
        / \(draft\)$/,
      );
      assert.equal(storedTitle(s.dataDir, second), 'Saved elsewhere');
    });
  });
});

describe('menu bar and the library window', () => {
  it('note items follow the selection: enabled, Archive/Unarchive, Move to Trash/Restore', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const noteItems = [
        'app.note-open-window',
        'app.note-move',
        'app.note-duplicate',
        'app.note-copy',
        'app.note-archive',
        'app.note-export-html',
        'app.note-delete',
        'app.file-export-note-html',
      ];
      const shown = (items) =>
        Object.fromEntries(noteItems.map((a) => [a, [items[a].enabled, items[a].label]]));
      const expectMenu = async (enabled, archive, trash) => {
        const want = {
          'app.note-open-window': [enabled, 'Open in New Window'],
          'app.note-move': [enabled, 'Move to Folder…'],
          'app.note-duplicate': [enabled, 'Duplicate'],
          'app.note-copy': [enabled, 'Copy'],
          'app.note-archive': [enabled, archive],
          'app.note-export-html': [enabled, 'Export as HTML'],
          'app.note-delete': [enabled, trash],
          'app.file-export-note-html': [enabled, 'Export Note as HTML'],
        };
        const menu = await waitForMenu(
          s,
          (m) => JSON.stringify(shown(m.items)) === JSON.stringify(want),
        ).catch(async () => menuItems(s));
        assert.deepEqual(shown(menu.items), want);
      };

      await expectMenu(true, 'Archive', 'Move to Trash');
      const id = await selectedNoteId(s);
      // Archived: the Archive view shows it, the item unarchives.
      assert.equal(await ok(activate(s, 'app.note-archive')), true);
      await showScope(s, 'Archive', id);
      await expectMenu(true, 'Unarchive', 'Move to Trash');
      // Trashed: the item restores it.
      assert.equal(await ok(activate(s, 'app.note-delete')), true);
      await showScope(s, 'Trash', id);
      await expectMenu(true, 'Unarchive', 'Restore from Trash');
      // No note selected: every note item is off.
      assert.equal(await ok(activate(s, 'app.back-to-note-list')), true);
      await expectMenu(false, 'Archive', 'Move to Trash');
      assert.equal(await ok(activate(s, 'app.note-archive')), false);
    });
  });

  it('each Format item applies to the editor of the library window', async () => {
    const pictures = mkdtempSync(join(tmpdir(), 'vexalune-format-'));
    const png = join(pictures, 'dot.png');
    writeFileSync(
      png,
      Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
        'base64',
      ),
    );
    await launched(async (s) => {
      await waitForList(s);
      await click(s, '.pane.list button[title="New note"]');
      await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
      await click(s, '.tiptap');
      await type(s, '.tiptap', 'Menu text');
      const selectAll = () => type(s, '.tiptap', '\uE009a\uE009');
      await selectAll();
      const has = (css) =>
        s.execute('return document.querySelector(arguments[0]) !== null', `.tiptap ${css}`);
      const count = (css) =>
        s.execute('return document.querySelectorAll(arguments[0]).length', `.tiptap ${css}`);
      // Each step: the item, then what the editor must show.
      const steps = [
        ['format-bold', () => has('strong')],
        ['format-italic', () => has('em')],
        ['format-heading', () => has('h2')],
        ['format-heading', async () => !(await has('h2'))],
        ['format-bullet-list', () => has('ul li')],
        ['format-ordered-list', () => has('ol li')],
        ['format-task-list', () => has('ul[data-type="taskList"] li')],
        ['format-task-list', async () => !(await has('ul'))],
        ['format-blockquote', () => has('blockquote')],
        ['format-link', () => has('a[href="https://example.org/page"]')],
        [
          'format-insert-table',
          async () => (await count('tr')) === 3 && (await count('tr:first-child > *')) === 3,
        ],
        ['format-table-add-row', async () => (await count('tr')) === 4],
        ['format-table-delete-row', async () => (await count('tr')) === 3],
        ['format-table-add-column', async () => (await count('tr:first-child > *')) === 4],
        ['format-table-delete-column', async () => (await count('tr:first-child > *')) === 3],
        ['format-table-delete', async () => !(await has('table'))],
        ['format-image', () => has('.image-attachment img')],
      ];
      await s.execute("window.prompt = () => 'https://example.org/page'; return null");
      await ok(s.invoke('automation_answer_dialogs', { payload: [{ path: png }] }));
      for (const [item, check] of steps) {
        if (item === 'format-link') await selectAll();
        assert.equal(await ok(activate(s, `app.${item}`)), true, item);
        const deadline = Date.now() + 5000;
        while (!(await check())) {
          if (Date.now() > deadline) {
            const html = await s.execute("return document.querySelector('.tiptap').innerHTML");
            assert.fail(`${item} did not apply: ${html}`);
          }
          await new Promise((r) => setTimeout(r, 50));
        }
      }
      await s.waitFor("return document.querySelector('.status.saved') !== null", 10000);
      const links = readDatabase(s.dataDir, 'SELECT COUNT(*) FROM note_attachments');
      assert.equal(links[0][0], 1);
    });
  });

  it('View items toggle the panes and set the text size', async () => {
    await launched(async (s) => {
      await waitForList(s);
      const root = (attr) =>
        s.execute('return document.documentElement.getAttribute(arguments[0])', attr);
      const appHas = (cls) =>
        s.execute('return document.querySelector(".app").classList.contains(arguments[0])', cls);
      for (const [item, cls, hidden, shownLabel] of [
        ['app.toggle-sidebar', 'sidebar-collapsed', 'Show Sidebar', 'Hide Sidebar'],
        ['app.toggle-note-list', 'note-list-collapsed', 'Show Note List', 'Hide Note List'],
      ]) {
        assert.equal((await menuItems(s)).items[item].label, shownLabel);
        assert.equal(await ok(activate(s, item)), true);
        await s.waitFor(`return document.querySelector(".app").classList.contains("${cls}")`);
        await waitForMenu(s, (m) => m.items[item].label === hidden);
        assert.equal(await ok(activate(s, item)), true);
        await s.waitFor(`return !document.querySelector(".app").classList.contains("${cls}")`);
        await waitForMenu(s, (m) => m.items[item].label === shownLabel);
      }
      assert.equal(await appHas('sidebar-collapsed'), false);
      assert.equal(await root('data-text-size'), 'medium');
      for (const size of ['large', 'small', 'medium']) {
        assert.equal(await ok(activate(s, `app.text-size-${size}`)), true);
        await s.waitFor(
          `return document.documentElement.getAttribute('data-text-size') === '${size}'`,
        );
        await waitForMenu(s, (m) => m.items[`app.text-size-${size}`].checked === true);
      }
    });
  });
});
