// User journeys in the real application under Xvfb: what a user does and
// sees in its windows, and what the library file holds once it has closed
// (read with the sqlite3 command-line tool).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activate,
  click,
  ELEMENT,
  inApp as inAppWith,
  queryRows,
  sleep,
  suiteDriver,
  texts,
  type,
} from './app-session.mjs';
import { PNG_2X2 } from './big-inputs.mjs';
import { pageOriginOnScreen } from './screen.mjs';
import { dropFromSource } from './x11.mjs';
// What a first start shows: the demo library's notes and its folder tree.
import FIRST_START from '../../../../test/fixtures/first-start.json' with { type: 'json' };

const DEMO_TITLES = FIRST_START.noteTitles;

const driver = suiteDriver();

const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));

// Runs `fn` in the application on `dataDir` (a fresh one when not given),
// then quits it as a user does, with File > Quit.
const inApp = (fn, dataDir) => inAppWith(driver, fn, { dataDir, ready: waitForLibrary });

const text = (s, css) =>
  s.execute('return document.querySelector(arguments[0])?.textContent ?? null', css);
const value = (s, css) =>
  s.execute('return document.querySelector(arguments[0])?.value ?? null', css);
const countOf = async (s, name) =>
  s.execute(
    `return [...document.querySelectorAll('.row.smart')]
       .find((r) => r.querySelector('.name').textContent === arguments[0])
       ?.querySelector('.count').textContent`,
    name,
  );

// Keys typed into whatever has the focus, as a keyboard would; `chord`
// holds modifier keys down around the text (Control is \uE009).
async function keys(s, textToType, chord = []) {
  const actions = [];
  for (const k of chord) actions.push({ type: 'keyDown', value: k });
  for (const ch of textToType)
    actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
  for (const k of [...chord].reverse()) actions.push({ type: 'keyUp', value: k });
  await s.req('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await s.req('DELETE', '/actions');
}
const CONTROL = '\uE009';
const ENTER = '\uE007';

// Clicks the row of `rowSelector` whose name is `name`.
async function clickRow(s, rowSelector, name) {
  const row = await s.execute(
    `return [...document.querySelectorAll(arguments[0])].find((r) => r.querySelector('.name').textContent === arguments[1]) ?? null`,
    rowSelector,
    name,
  );
  assert.ok(row, `a row named ${name}`);
  await s.req('POST', `/element/${row[ELEMENT]}/click`, {});
}

async function waitForLibrary(s) {
  await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
}
const imageShown = (s) =>
  s.waitFor(
    "return document.querySelector('.pane.editor .image-attachment img')?.naturalWidth === 2",
    15000,
  );
const saved = (s) =>
  s.waitFor(
    "return document.querySelector('.toolbar-end .status.saved') !== null && !document.querySelector('.toolbar-end .status.editing')",
    15000,
  );

async function newNote(s, title) {
  await click(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  await keys(s, title);
  // Enter leaves the title for the body.
  await keys(s, ENTER);
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

function nodesOf(doc) {
  return [doc, ...(doc.content ?? []).flatMap(nodesOf)];
}
function withoutImageIds(node) {
  const copy = { ...node };
  if (node.type === 'image') copy.attrs = { ...node.attrs, attachmentId: '(image)' };
  if (node.content) copy.content = node.content.map(withoutImageIds);
  return copy;
}

describe('user journeys in the application', () => {
  it('first start: the demo library on screen, and in the library file after closing', async () => {
    const session = await inApp(async (s) => {
      assert.equal(await text(s, '.list-title'), 'All Notes');
      assert.deepEqual(await texts(s, '.pane.list .row.note .name'), DEMO_TITLES);
      assert.deepEqual(await texts(s, '.row.smart .count'), ['6', '1', '0', '0']);
      assert.deepEqual(await texts(s, '.folder-tree .row.folder .name'), FIRST_START.folderTree);
      await s.waitFor("return document.querySelector('textarea.doc-title') !== null");
      assert.equal(await value(s, 'textarea.doc-title'), DEMO_TITLES[0]);
      assert.equal(await text(s, '.pane.list .row.note.on .meta'), 'Products / Vexalune');
      assert.equal(
        await s.execute("return document.documentElement.getAttribute('data-theme')"),
        'light',
      );
      assert.equal(await s.execute('return document.title'), 'Vexalune');
      // The window's preferences are written shortly after the start.
      const deadline = Date.now() + 10000;
      while ((await s.invoke('vx_get_preferences')).value === null) {
        assert.ok(Date.now() < deadline, 'the preferences were never saved');
        await sleep(50);
      }
    });
    const folders = queryRows(
      session.dataDir,
      'SELECT id, name, parent_id, protected_role FROM folders',
    );
    assert.equal(folders.length, 10);
    assert.deepEqual(
      folders.filter((f) => f.protected_role === 'inbox').map((f) => [f.id, f.name]),
      [['inbox', 'Inbox']],
    );
    const notes = queryRows(
      session.dataDir,
      'SELECT id, title, revision, plain_text FROM notes ORDER BY id',
    );
    assert.deepEqual(
      notes.map((n) => n.id),
      ['seed-note-1', 'seed-note-2', 'seed-note-3', 'seed-note-4', 'seed-note-5', 'seed-note-6'],
    );
    assert.deepEqual(
      notes.map((n) => n.title),
      [
        DEMO_TITLES[0],
        DEMO_TITLES[1],
        DEMO_TITLES[2],
        DEMO_TITLES[3],
        DEMO_TITLES[4],
        DEMO_TITLES[5],
      ],
    );
    assert.ok(notes.every((n) => n.revision === 1));
    const [prefs] = queryRows(session.dataDir, "SELECT value FROM settings WHERE key = 'ui'");
    assert.ok(prefs, 'the preferences were saved');
    assert.deepEqual(JSON.parse(prefs.value).selectedScope, { kind: 'all' });
    assert.equal(JSON.parse(prefs.value).selectedNoteId, 'seed-note-1');
  });

  it('a note written and formatted is in the file, and found again after a restart', async () => {
    const dataDir = freshDir('vexalune-journey-');
    await inApp(async (s) => {
      await newNote(s, 'Meeting notes');
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Heading"]');
      await keys(s, 'Agenda');
      await keys(s, ENTER);
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Bold"]');
      await keys(s, 'Decisions');
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Bold"]');
      await keys(s, ' and ');
      // Ctrl+I in the body: the editor's own key, through the Format menu.
      await keys(s, 'i', [CONTROL]);
      await keys(s, 'actions');
      await keys(s, 'i', [CONTROL]);
      await s.waitFor("return document.querySelector('.tiptap em')?.textContent === 'actions'");
      assert.equal(await text(s, '.tiptap h2'), 'Agenda');
      assert.equal(await text(s, '.tiptap strong'), 'Decisions');
      await saved(s);
      await s.waitFor(
        "return [...document.querySelectorAll('.pane.list .row.note .preview')].some((e) => e.textContent === 'Agenda Decisions and actions')",
      );
      assert.equal(await countOf(s, 'Inbox'), '2');
      // Typed last and not yet saved when the window closes: kept all the same.
      await keys(s, ' today');
    }, dataDir);
    const [note] = queryRows(
      dataDir,
      "SELECT folder_id, plain_text, content_json, revision FROM notes WHERE title = 'Meeting notes'",
    );
    assert.equal(note.folder_id, 'inbox');
    assert.equal(note.plain_text, 'Agenda\nDecisions and actions today');
    const all = nodesOf(JSON.parse(note.content_json));
    assert.equal(all.find((n) => n.type === 'heading')?.attrs?.level, 2);
    const marked = (m) => all.filter((n) => n.marks?.some((k) => k.type === m)).map((n) => n.text);
    assert.deepEqual(marked('bold'), ['Decisions']);
    assert.deepEqual(marked('italic'), ['actions']);

    await inApp(async (s) => {
      // The note is still open, as it was left.
      await s.waitFor(
        "return document.querySelector('textarea.doc-title')?.value === 'Meeting notes'",
      );
      await clickRow(s, '.row.smart', 'All Notes');
      await s.waitFor("return document.querySelector('.list-title').textContent === 'All Notes'");
      await type(s, '.searchbox input', 'DECISIONS');
      await s.waitFor(
        "return document.querySelector('.list-title').textContent === 'Search results' && document.querySelectorAll('.pane.list .row.note').length === 1",
      );
      assert.deepEqual(await texts(s, '.pane.list .row.note .name'), ['Meeting notes']);
      await click(s, '.pane.list .row.note');
      await s.waitFor(
        "return document.querySelector('.tiptap strong')?.textContent === 'Decisions'",
      );
      assert.equal(await text(s, '.tiptap em'), 'actions');
      assert.equal(await text(s, '.tiptap h2'), 'Agenda');
    }, dataDir);
  });

  it('an image dropped from the file manager goes into the note and into the library', async () => {
    const dataDir = freshDir('vexalune-journey-');
    const images = freshDir('vexalune-images-');
    const image = join(images, 'Harbour view.png');
    writeFileSync(image, PNG_2X2);
    await inApp(async (s) => {
      await newNote(s, 'Photos from the coast');
      await keys(s, 'The harbour at noon');
      await saved(s);
      await s.invoke('automation_focus_window', { payload: { label: 'main' } });
      // Where the note body is on the screen.
      const origin = await pageOriginOnScreen(s, driver.xdotool);
      const spot = await s.execute(
        `const r = document.querySelector('.pane.editor .tiptap').getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height - 10 };`,
      );
      const target = { x: Math.round(origin.x + spot.x), y: Math.round(origin.y + spot.y) };
      await dropFromSource(driver, [image], target, () => imageShown(s));
      assert.equal(
        await s.execute("return document.querySelector('.image-attachment img').alt"),
        'Harbour view.png',
      );
      assert.equal(await text(s, '.tiptap p'), 'The harbour at noon');
      await saved(s);
    }, dataDir);
    const attachments = queryRows(
      dataDir,
      'SELECT id, original_name, media_type, byte_length, owned_relative_path, checksum FROM attachments',
    );
    assert.equal(attachments.length, 1);
    const [a] = attachments;
    const attachmentId = a.id;
    assert.deepEqual(
      { ...a, id: undefined },
      {
        id: undefined,
        original_name: 'Harbour view.png',
        media_type: 'image/png',
        byte_length: PNG_2X2.length,
        owned_relative_path: `attachments/${attachmentId}`,
        checksum: createHash('sha256').update(PNG_2X2).digest('hex'),
      },
    );
    // The bytes were copied into the library's own folder.
    assert.deepEqual(readFileSync(join(dataDir, 'attachments', attachmentId)), PNG_2X2);
    const [note] = queryRows(
      dataDir,
      "SELECT id, content_json FROM notes WHERE title = 'Photos from the coast'",
    );
    assert.deepEqual(queryRows(dataDir, 'SELECT note_id, attachment_id FROM note_attachments'), [
      { note_id: note.id, attachment_id: attachmentId },
    ]);
    const imageNode = nodesOf(JSON.parse(note.content_json)).find((n) => n.type === 'image');
    assert.deepEqual(imageNode.attrs, {
      alt: 'Harbour view.png',
      attachmentId,
      widthPercent: 100,
    });
  });

  it('a library exported and imported into a fresh data directory has identical notes', async () => {
    const first = freshDir('vexalune-journey-');
    const files = freshDir('vexalune-files-');
    const picture = join(files, 'lighthouse.png');
    writeFileSync(picture, PNG_2X2);
    const exportFile = join(files, 'library.json');
    await inApp(async (s) => {
      await newNote(s, 'Lighthouse trip');
      await keys(s, 'Tickets booked');
      await keys(s, ENTER);
      // The picker's open dialog, answered with the picture.
      await s.invoke('automation_answer_dialogs', { payload: [{ path: picture }] });
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Insert image"]');
      await imageShown(s);
      await saved(s);
      // File > Export…, saved where the user says.
      await s.invoke('automation_answer_dialogs', { payload: [{ path: exportFile }] });
      assert.equal((await activate(s, 'app.export-library')).value, true);
      const deadline = Date.now() + 15000;
      while (!existsSync(exportFile) || readFileSync(exportFile, 'utf8').trim().slice(-1) !== '}') {
        assert.ok(Date.now() < deadline, 'the export file was never written');
        await sleep(100);
      }
    }, first);
    const exported = JSON.parse(readFileSync(exportFile, 'utf8'));
    assert.equal(exported.schemaVersion, 1);
    assert.equal(exported.notes.length, 7);
    assert.equal(exported.attachments.length, 1);
    assert.equal(exported.attachments[0].dataBase64, PNG_2X2.toString('base64'));

    const second = freshDir('vexalune-journey-');
    await inApp(async (s) => {
      await s.invoke('automation_answer_dialogs', { payload: [{ path: exportFile }] });
      assert.equal((await activate(s, 'app.import-library')).value, true);
      await s.waitFor(
        "return [...document.querySelectorAll('.row.smart')].find((r) => r.querySelector('.name').textContent === 'All Notes')?.querySelector('.count').textContent === '13'",
        15000,
      );
      assert.equal(await s.execute("return document.querySelectorAll('.banner').length"), 0);
      // The imported Inbox is an ordinary folder in the tree.
      assert.ok((await texts(s, '.folder-tree .row.folder .name')).includes('Inbox'));
      await clickRow(s, '.folder-tree .row.folder', 'Inbox');
      await s.waitFor(
        "return [...document.querySelectorAll('.pane.list .row.note .name')].some((e) => e.textContent === 'Lighthouse trip')",
      );
      await clickRow(s, '.pane.list .row.note', 'Lighthouse trip');
      await imageShown(s);
    }, second);

    const read = (dir) =>
      queryRows(
        dir,
        'SELECT id, title, plain_text, content_json, revision, archived_at IS NOT NULL AS archived, trashed_at IS NOT NULL AS trashed FROM notes',
      );
    const before = read(first);
    const afterImport = read(second).filter((n) => !n.id.startsWith('seed-note-'));
    assert.equal(afterImport.length, before.length);
    const shape = (n) =>
      JSON.stringify([
        n.title,
        n.plain_text,
        n.revision,
        n.archived,
        n.trashed,
        withoutImageIds(JSON.parse(n.content_json)),
      ]);
    assert.deepEqual(afterImport.map(shape).sort(), before.map(shape).sort());
    // The picture came along with the same bytes, under a new id.
    const [imported] = queryRows(second, 'SELECT id, original_name, checksum FROM attachments');
    const [original] = queryRows(first, 'SELECT id, checksum FROM attachments');
    assert.notEqual(imported.id, original.id);
    assert.equal(imported.checksum, original.checksum);
    assert.deepEqual(readFileSync(join(second, 'attachments', imported.id)), PNG_2X2);
    const trip = afterImport.find((n) => n.title === 'Lighthouse trip');
    assert.equal(
      nodesOf(JSON.parse(trip.content_json)).find((n) => n.type === 'image').attrs.attachmentId,
      imported.id,
    );
    assert.deepEqual(queryRows(second, 'SELECT note_id, attachment_id FROM note_attachments'), [
      { note_id: trip.id, attachment_id: imported.id },
    ]);
  });

  it('two windows on one library: a note written in one is found in the other', async () => {
    const dataDir = freshDir('vexalune-journey-');
    await inApp(async (s) => {
      await activate(s, 'app.new-window');
      const byLabel = await s.windowsByLabel(2);
      await s.req('POST', '/window', { handle: byLabel['main-2'] });
      await waitForLibrary(s);
      await newNote(s, 'From the second window');
      await keys(s, 'Written over there');
      await saved(s);
      assert.equal(await countOf(s, 'All Notes'), '7');

      // The first window finds it once it lists the notes again.
      await s.req('POST', '/window', { handle: byLabel.main });
      await clickRow(s, '.row.smart', 'Inbox');
      await s.waitFor(
        "return [...document.querySelectorAll('.pane.list .row.note .name')].some((e) => e.textContent === 'From the second window')",
      );
      await clickRow(s, '.pane.list .row.note', 'From the second window');
      await s.waitFor(
        "return document.querySelector('.tiptap')?.textContent === 'Written over there'",
      );
      // An edit here is saved on top of the other window's save.
      await click(s, '.tiptap');
      await keys(s, ', and here');
      await saved(s);
      await s.req('POST', '/window', { handle: byLabel['main-2'] });
      assert.equal(await s.execute("return document.querySelectorAll('.banner').length"), 0);
    }, dataDir);
    const notes = queryRows(
      dataDir,
      "SELECT plain_text, revision FROM notes WHERE title = 'From the second window'",
    );
    assert.equal(notes.length, 1);
    assert.equal(notes[0].plain_text, 'Written over there, and here');
    assert.ok(notes[0].revision >= 3);
  });
});
