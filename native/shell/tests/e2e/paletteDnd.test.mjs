// The command palette and pointer drag and drop in the real application:
// drags made with WebDriver pointer actions (so the page sees real pointer
// events from the web view), the palette opened by its shortcut and by the
// native menu's three items, and what the database holds afterwards.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  launched as launchedWith,
  ok,
  readDatabase,
  suiteDriver,
  waitForList,
} from './app-session.mjs';

const driver = suiteDriver();

const launched = (fn) =>
  launchedWith(driver, async (s) => {
    await waitForList(s);
    await fn(s);
  });

const folderParents = (s) =>
  Object.fromEntries(readDatabase(s.dataDir, 'SELECT name, parent_id FROM folders ORDER BY id'));
const noteFolders = (s) =>
  Object.fromEntries(readDatabase(s.dataDir, 'SELECT title, folder_id FROM notes ORDER BY id'));
const folderIdOf = (s, name) =>
  readDatabase(s.dataDir, `SELECT id FROM folders WHERE name = '${name}'`)[0][0];

// Finds a row by the text of its name: a note row, a folder row or a Library row.
const FIND_ROW = `
  const [kind, name] = arguments;
  const selector = { note: '.pane.list .row.note', folder: '.row.folder', scope: '.row.smart' }[kind];
  const row = [...document.querySelectorAll(selector)]
    .find((e) => e.querySelector('.name').textContent === name);`;

async function centre(s, kind, name) {
  const point = await s.execute(
    `${FIND_ROW}
     if (!row) return null;
     const r = row.getBoundingClientRect();
     return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
    kind,
    name,
  );
  assert.ok(point, `no ${kind} row ${name}`);
  return point;
}

async function classesOf(s, kind, name) {
  return s.execute(`${FIND_ROW} return row ? row.className : null;`, kind, name);
}

const folderRowScript = (name) =>
  `[...document.querySelectorAll('.row.folder')].find((e) => e.querySelector('.name').textContent === ${JSON.stringify(name)})`;
const folderCountIs = (name, n) =>
  `return ${folderRowScript(name)}?.querySelector('.count').textContent === '${n}'`;
const folderDepthIs = (name, depth) =>
  `return ${folderRowScript(name)}?.style.getPropertyValue('--depth') === '${depth}'`;

const move = (x, y, duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x, y, duration });

async function pointer(s, steps) {
  await s.req('POST', '/actions', {
    actions: [
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps },
    ],
  });
}

/** Presses on `from` and travels to `to` in a few steps, the button kept down. */
async function dragTo(s, from, to) {
  await pointer(s, [
    move(from[0], from[1]),
    { type: 'pointerDown', button: 0 },
    move(from[0] + 4, from[1] + 6),
    move(Math.round((from[0] + to[0]) / 2), Math.round((from[1] + to[1]) / 2)),
    move(to[0], to[1]),
  ]);
}
const release = (s) => pointer(s, [{ type: 'pointerUp', button: 0 }]);

async function keys(s, ...values) {
  const actions = [];
  for (const value of values) {
    for (const k of value) actions.push({ type: 'keyDown', value: k });
    for (const k of [...value].reverse()) actions.push({ type: 'keyUp', value: k });
  }
  await s.req('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}
const CONTROL = '\uE009';
const ESCAPE = '\uE00C';
const ENTER = '\uE007';
const ARROW_DOWN = '\uE015';
const ARROW_UP = '\uE013';

async function typeText(s, text) {
  await keys(s, ...[...text].map((c) => [c]));
}

const paletteName = (s) =>
  s.execute("return document.querySelector('[role=dialog].command-palette')?.ariaLabel ?? null");
const paletteLabels = (s) =>
  s.execute(
    "return [...document.querySelectorAll('.command-palette-row .label')].map((e) => e.textContent)",
  );
const activeLabel = (s) =>
  s.execute("return document.querySelector('.command-palette-row.active .label')?.textContent");

// In the open palette: types `query`, waits until the row labelled `label`
// is the active one, and chooses it with Enter.
async function chooseInPalette(s, query, label) {
  await s.waitFor("return document.activeElement?.classList.contains('command-palette-input')");
  await typeText(s, query);
  await s.waitFor(
    `return document.querySelector('.command-palette-row.active .label')?.textContent === ${JSON.stringify(label)}`,
  );
  await keys(s, [ENTER]);
}

describe('pointer drag and drop in the application', () => {
  it('moves a note onto a folder and a folder onto another and to the top level', async () => {
    await launched(async (s) => {
      await dragTo(
        s,
        await centre(s, 'note', 'Quick capture ideas'),
        await centre(s, 'folder', 'Research'),
      );
      await s.waitFor(
        "return document.querySelector('.row.note.dragging') && document.querySelector('.row.folder.drop-target')",
      );
      assert.match(await classesOf(s, 'folder', 'Research'), /\bdrop-target\b/);
      await release(s);
      await s.waitFor(folderCountIs('Research', 2));
      assert.equal(noteFolders(s)['Quick capture ideas'], folderIdOf(s, 'Research'));

      // A folder onto another, then over the empty end of the tree to the top level.
      await dragTo(s, await centre(s, 'folder', 'Ideas'), await centre(s, 'folder', 'Research'));
      await release(s);
      await s.waitFor(folderDepthIs('Ideas', 1));
      assert.equal(folderParents(s).Ideas, folderIdOf(s, 'Research'));
      const tree = await s.execute(
        "const r = document.querySelector('.folder-tree').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.bottom - 8)]",
      );
      await dragTo(s, await centre(s, 'folder', 'Ideas'), tree);
      await s.waitFor("return document.querySelector('.folder-tree.drop-target-root') !== null");
      await release(s);
      await s.waitFor("return document.querySelector('.row.folder .name').textContent === 'Ideas'");
      assert.equal(folderParents(s).Ideas, null);
    });
  });

  it('refuses a folder onto its subfolder, a note onto the Inbox row, and a drag given up with Escape', async () => {
    await launched(async (s) => {
      const folders = folderParents(s);
      const notes = noteFolders(s);
      await dragTo(s, await centre(s, 'folder', 'Work'), await centre(s, 'folder', 'Design'));
      await release(s);
      await dragTo(
        s,
        await centre(s, 'note', 'Design principles'),
        await centre(s, 'scope', 'Inbox'),
      );
      await release(s);

      await dragTo(
        s,
        await centre(s, 'note', 'Storage adapter'),
        await centre(s, 'folder', 'Ideas'),
      );
      await s.waitFor("return document.querySelector('.row.folder.drop-target') !== null");
      await keys(s, [ESCAPE]);
      await s.waitFor(
        "return !document.querySelector('.row.note.dragging') && !document.querySelector('.drop-target')",
      );
      await release(s);
      // A later change proves the earlier ones were handled: this one does move.
      await dragTo(
        s,
        await centre(s, 'note', 'Tessarine integration'),
        await centre(s, 'folder', 'Ideas'),
      );
      await release(s);
      await s.waitFor(folderCountIs('Ideas', 1));
      assert.deepEqual(folderParents(s), folders);
      assert.deepEqual(noteFolders(s), {
        ...notes,
        'Tessarine integration': folderIdOf(s, 'Ideas'),
      });
      assert.equal(await s.execute("return document.querySelector('.banner') === null"), true);
    });
  });
});

describe('command palette in the application', () => {
  it('opens with Ctrl+K and from the three menu items, each in its mode', async () => {
    await launched(async (s) => {
      await keys(s, [CONTROL, 'k']);
      await s.waitFor("return document.activeElement?.classList.contains('command-palette-input')");
      assert.equal(await paletteName(s), 'Command palette');
      await keys(s, [ESCAPE]);
      await s.waitFor("return document.querySelector('.command-palette') === null");

      for (const [action, name, placeholder] of [
        ['app.go-to-note', 'Go to note', 'Search notes…'],
        ['app.go-to-folder', 'Go to folder', 'Search folders…'],
        ['app.command-palette', 'Command palette', 'Type a command or search…'],
      ]) {
        const result = await s.invoke('automation_activate_menu_item', { payload: { action } });
        assert.equal(result.ok, true, JSON.stringify(result));
        await s.waitFor(
          `return document.querySelector('[role=dialog].command-palette')?.ariaLabel === '${name}'`,
        );
        assert.equal(
          await s.execute("return document.querySelector('.command-palette-input').placeholder"),
          placeholder,
        );
      }
      // Folders mode holds scopes and folders only.
      await s.invoke('automation_activate_menu_item', { payload: { action: 'app.go-to-folder' } });
      await s.waitFor(
        "return document.querySelector('[role=dialog]')?.ariaLabel === 'Go to folder'",
      );
      const kinds = await s.execute(
        "return [...document.querySelectorAll('.command-palette-row .hint')].map((e) => e.textContent.split(' · ')[0])",
      );
      assert.deepEqual([...new Set(kinds)].sort(), ['Folder', 'Library']);
    });
  });

  it('lists the notes as the library holds them after a write this window did not make', async () => {
    await launched(async (s) => {
      const openAndType = async (text) => {
        await keys(s, [CONTROL, 'k']);
        await s.waitFor(
          "return document.activeElement?.classList.contains('command-palette-input')",
        );
        await typeText(s, text);
      };
      const close = async () => {
        await keys(s, [ESCAPE]);
        await s.waitFor("return document.querySelector('.command-palette') === null");
      };
      const noteLabels = () =>
        s.execute(
          "return [...document.querySelectorAll('.command-palette-row')].filter((r) => r.querySelector('.hint').textContent.startsWith('Note')).map((r) => r.querySelector('.label').textContent)",
        );
      await openAndType('storage adapter');
      await s.waitFor(
        "return document.querySelector('.command-palette-row.active .label')?.textContent === 'Storage adapter'",
      );
      await close();

      // Another writer renames the note; this window's list is not told.
      const [[id]] = readDatabase(
        s.dataDir,
        "SELECT id FROM notes WHERE title = 'Storage adapter'",
      );
      const stored = await ok(s.invoke('vx_get_note', { payload: { id } }));
      await ok(
        s.invoke('vx_save_note', {
          payload: {
            noteId: id,
            expectedRevision: stored.revision,
            title: 'Storage layer',
            content: stored.content,
          },
        }),
      );
      await openAndType('storage');
      await s.waitFor(
        "return [...document.querySelectorAll('.command-palette-row .label')].some((e) => e.textContent === 'Storage layer')",
      );
      assert.deepEqual(await noteLabels(), ['Storage layer']);
      await close();
      // The same answer again while nothing changed: still the renamed note.
      await openAndType('storage');
      await s.waitFor(
        "return [...document.querySelectorAll('.command-palette-row .label')].some((e) => e.textContent === 'Storage layer')",
      );
      assert.deepEqual(await noteLabels(), ['Storage layer']);
    });
  });

  it('navigates with the keys, runs a command, and goes to a note and to a folder', async () => {
    await launched(async (s) => {
      await keys(s, [CONTROL, 'k']);
      await s.waitFor("return document.activeElement?.classList.contains('command-palette-input')");
      await typeText(s, 'smart');
      await s.waitFor("return document.querySelectorAll('.command-palette-row').length === 4");
      assert.deepEqual(await paletteLabels(s), ['All Notes', 'Archive', 'Inbox', 'Trash']);
      await keys(s, [ARROW_UP]);
      assert.equal(await activeLabel(s), 'Trash');
      await keys(s, [ARROW_DOWN], [ARROW_DOWN]);
      assert.equal(await activeLabel(s), 'Archive');
      await keys(s, [ENTER]);
      await s.waitFor("return document.querySelector('.list-title').textContent === 'Archive'");

      // A command: a new note, stored at once.
      const before = readDatabase(s.dataDir, 'SELECT count(*) FROM notes')[0][0];
      await keys(s, [CONTROL, 'k']);
      await chooseInPalette(s, 'new note', 'New Note');
      await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
      assert.equal(readDatabase(s.dataDir, 'SELECT count(*) FROM notes')[0][0], before + 1);

      // Go to a note: its folder becomes the scope and the note opens.
      await s.invoke('automation_activate_menu_item', { payload: { action: 'app.go-to-note' } });
      await chooseInPalette(s, 'storage adapter', 'Storage adapter');
      await s.waitFor(
        "return document.querySelector('.list-title').textContent === 'Engineering' && document.querySelector('textarea.doc-title')?.value === 'Storage adapter'",
      );

      // Go to a folder.
      await s.invoke('automation_activate_menu_item', { payload: { action: 'app.go-to-folder' } });
      await chooseInPalette(s, 'tessarine', 'Tessarine');
      await s.waitFor(
        "return document.querySelector('.list-title').textContent === 'Tessarine' && document.querySelector('.row.folder.on .name')?.textContent === 'Tessarine'",
      );
    });
  });
});
