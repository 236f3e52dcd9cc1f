// Typing in the real window with real X key events (xdotool under Xvfb), at
// machine speed and at a typist's pace. After each journey: the editor's
// blocks in order, the X screen showing ink in every block that holds text,
// and, once the application has quit, the note in the library file.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Driver } from './webdriver.mjs';
import { click, queryRows, sleep } from './app-session.mjs';
import {
  blocksWithoutInk,
  elementBoxesOnScreen,
  inkIn,
  saveScreenshot,
  screenshot,
  textBoxesOnScreen,
} from './screen.mjs';

let driver;
before(async () => {
  driver = await Driver.start();
});
after(() => driver?.stop());

// Title, then the body's top-level blocks as [tag, text], children of a
// quote or a list as [tag, [...]].
const BLOCKS = `
  const shape = (el) => {
    const tag = el.tagName.toLowerCase();
    if (['blockquote', 'ul', 'ol', 'li'].includes(tag)) return [tag, [...el.children].map(shape)];
    return [tag, el.textContent];
  };
  const body = document.querySelector('.pane.editor .tiptap');
  return JSON.stringify({
    title: document.querySelector('.pane.editor .doc-title')?.value ?? null,
    blocks: body ? [...body.children].map(shape) : null,
  });`;
const shown = async (s) => JSON.parse(await s.execute(BLOCKS));

// The stored document in the same shape as BLOCKS reads the editor.
function storedShape(node) {
  const text = (n) => (n.text ?? '') + (n.content ?? []).map(text).join('');
  switch (node.type) {
    case 'paragraph':
      return ['p', text(node)];
    case 'heading':
      return [`h${node.attrs.level}`, text(node)];
    case 'blockquote':
      return ['blockquote', node.content.map(storedShape)];
    case 'bulletList':
      return ['ul', node.content.map(storedShape)];
    case 'orderedList':
      return ['ol', node.content.map(storedShape)];
    case 'listItem':
      return ['li', node.content.map(storedShape)];
    default:
      return [node.type, text(node)];
  }
}

const JOURNEYS = [
  {
    name: 'heading, paragraph and quote',
    title: 'Typed fast',
    keys: '## H\ntext\n> q',
    blocks: [
      ['h2', 'H'],
      ['p', 'text'],
      ['blockquote', [['p', 'q']]],
    ],
  },
  {
    name: 'a longer note of many blocks',
    title: 'Trip plan for the coast',
    keys:
      '# Trip plan\nWe leave on Friday morning.\n## Packing\n- boots\nmaps\nwater\n\n' +
      'Book the ferry before noon.\n1. tickets\nhotel\n\n> Slow down and look around.\n\nThe end.',
    blocks: [
      ['h1', 'Trip plan'],
      ['p', 'We leave on Friday morning.'],
      ['h2', 'Packing'],
      [
        'ul',
        [
          ['li', [['p', 'boots']]],
          ['li', [['p', 'maps']]],
          ['li', [['p', 'water']]],
        ],
      ],
      ['p', 'Book the ferry before noon.'],
      [
        'ol',
        [
          ['li', [['p', 'tickets']]],
          ['li', [['p', 'hotel']]],
        ],
      ],
      ['blockquote', [['p', 'Slow down and look around.']]],
      ['p', 'The end.'],
    ],
  },
];

// Types with real X key events into the window, each line ended by Return.
function typeKeys(xid, text, delayMs) {
  driver.xdotool('windowfocus', '--sync', xid);
  text.split('\n').forEach((line, i) => {
    if (i > 0) driver.xdotool('key', '--delay', delayMs, 'Return');
    if (line !== '') driver.xdotool('type', '--delay', delayMs, '--', line);
  });
}

async function waitForBlocks(s, journey) {
  const deadline = Date.now() + 20000;
  let last;
  for (;;) {
    last = await shown(s);
    if (JSON.stringify(last) === JSON.stringify({ title: journey.title, blocks: journey.blocks }))
      return;
    if (Date.now() > deadline) break;
    await sleep(50);
  }
  assert.deepEqual(last, { title: journey.title, blocks: journey.blocks }, 'the editor holds it');
}

// Every block that holds text shows ink on the X screen. The page has had
// its frame once the document holds the text; a little slack covers the
// X server's copy of it.
async function assertPainted(s, label) {
  const boxes = await textBoxesOnScreen(s, driver.xdotool);
  assert.ok(boxes.length > 0, 'the note has text blocks on screen');
  const deadline = Date.now() + 1000;
  let blank;
  for (;;) {
    blank = blocksWithoutInk(screenshot(driver.xvfb.display), boxes);
    if (blank.length === 0 || Date.now() > deadline) break;
    await sleep(100);
  }
  if (blank.length > 0) {
    const file = join(s.dataDir, `${label.replace(/\W+/g, '-')}.png`);
    saveScreenshot(driver.xvfb.display, file);
    assert.deepEqual(
      blank.map((b) => `${b.block} "${b.text}"`),
      [],
      `blocks typed but not painted (screen in ${file})`,
    );
  }
}

function storedNote(dataDir, title) {
  const out = execFileSync(
    'sqlite3',
    [
      '-json',
      join(dataDir, 'vexalune.db'),
      `SELECT title, content_json FROM notes WHERE title = '${title.replace(/'/g, "''")}'`,
    ],
    { encoding: 'utf8' },
  );
  const rows = out.trim() === '' ? [] : JSON.parse(out);
  assert.equal(rows.length, 1, `one stored note titled ${title}`);
  return JSON.parse(rows[0].content_json).content.map(storedShape);
}

describe('typing in the real window', () => {
  for (const delayMs of [5, 60]) {
    it(`types new notes at ${delayMs} ms a key: the editor, the screen and the library file agree`, async () => {
      const s = await driver.launch();
      const journeys = JOURNEYS.map((j) => ({ ...j, title: `${j.title} ${delayMs}` }));
      try {
        await s.setScriptTimeout(20000);
        await s.waitFor(
          "return document.querySelectorAll('.pane.list .row.note').length > 0",
          20000,
        );
        const xid = String((await s.invoke('automation_window_xid')).value);
        for (const journey of journeys) {
          await click(s, '.pane.list button[title="New note"]');
          await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
          typeKeys(xid, `${journey.title}\n${journey.keys}`, delayMs);
          await waitForBlocks(s, journey);
          await assertPainted(s, `${journey.name} ${delayMs}`);
        }
        // From a timer, so that the script has returned before the process ends.
        await s.execute(`setTimeout(() => window.vexaluneShell.invoke(
          'automation_activate_menu_item', { payload: { action: 'app.quit' } }), 50); return null`);
        assert.equal(await s.exitStatus(20000), 0, 'the application ended cleanly');
      } finally {
        await s.quit().catch(() => {});
      }
      for (const journey of journeys)
        assert.deepEqual(storedNote(s.dataDir, journey.title), journey.blocks, journey.name);
    });
  }
});

// The calls the page posts, by command name, from the moment it is installed.
const RECORD_CALLS = `
  const channel = window.webkit.messageHandlers.vexalune;
  const post = channel.postMessage.bind(channel);
  window.__calls = [];
  channel.postMessage = (text) => {
    const command = /"command":"([^"]+)"/.exec(String(text))?.[1];
    if (command) window.__calls.push(command);
    return post(text);
  };
  return true;`;

describe('an autosave of the library window', () => {
  it('sends the save and the sync nudge, nothing else, and the list shows the saved title', async () => {
    const s = await driver.launch();
    let calls;
    let id;
    try {
      await s.setScriptTimeout(20000);
      await s.waitFor(
        "return document.querySelectorAll('.pane.list .row.note.on').length > 0",
        20000,
      );
      id = await s.execute(
        "return document.querySelector('.pane.list .row.note.on').dataset.noteId",
      );
      const xid = String((await s.invoke('automation_window_xid')).value);
      // In front first: coming to the front reads the library again, which
      // is no part of the save.
      driver.xdotool('windowfocus', '--sync', xid);
      await s.waitFor('return document.hasFocus()');
      await click(s, '.pane.editor .doc-title');
      await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
      // Settled: no listing or reading of the start-up or the focus still on its way.
      await sleep(1000);
      await s.execute(RECORD_CALLS);
      driver.xdotool('key', '--delay', 5, 'ctrl+a');
      driver.xdotool('type', '--delay', 5, '--', 'Saved once');
      await s.waitFor(
        `return document.querySelector('.status.saved') !== null &&
           document.querySelector('.row.note[data-note-id="${id}"] .name')?.textContent === 'Saved once'`,
        10000,
      );
      // Whatever the save's answer still sets off has had its time.
      await sleep(1000);
      calls = await s.execute('return window.__calls');
      const file = join(s.dataDir, 'autosave.png');
      saveScreenshot(driver.xvfb.display, file);
      const rows = await elementBoxesOnScreen(
        s,
        driver.xdotool,
        `.row.note[data-note-id="${id}"] .name`,
      );
      assert.equal(rows.length, 1, 'the saved row is on screen');
      assert.ok(inkIn(screenshot(driver.xvfb.display), rows[0]) > 8, `the row shows ink (${file})`);
      await s.execute(`setTimeout(() => window.vexaluneShell.invoke(
        'automation_activate_menu_item', { payload: { action: 'app.quit' } }), 50); return null`);
      assert.equal(await s.exitStatus(20000), 0, 'the application ended cleanly');
    } finally {
      await s.quit().catch(() => {});
    }
    assert.deepEqual(calls, ['vx_save_note_listed', 'vx_sync_now']);
    const stored = queryRows(s.dataDir, `SELECT title FROM notes WHERE id = '${id}'`);
    assert.deepEqual(stored, [{ title: 'Saved once' }], 'the library file holds the saved title');
  });
});
