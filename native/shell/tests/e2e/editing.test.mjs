// Editing in the real application under Xvfb with real X key events
// (xdotool, 5 ms a key): every key lands where it was typed after input
// rules and around tables, and a search typed with a note open keeps the
// focus in the search field. The library file is read after quitting.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { click, inApp as inAppWith, ok, sleep, suiteDriver } from './app-session.mjs';

const KEY_DELAY_MS = 5;

const driver = suiteDriver();

const xdotool = (...args) => driver.xdotool(...args);

// Runs `fn` in the application on a fresh data directory, focused for X
// keys, then quits it with File > Quit; answers the session.
const inApp = (fn) =>
  inAppWith(driver, fn, {
    ready: async (s) => {
      await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      xdotool('windowfocus', '--sync', String(await ok(s.invoke('automation_window_xid'))));
    },
  });

// Real key events into the focused window: text, or key names ("Return").
const typeText = (text) => xdotool('type', '--delay', KEY_DELAY_MS, '--', text);
const press = (...names) => xdotool('key', '--delay', KEY_DELAY_MS, ...names);

// The body's blocks as tag and text, a task item's checkbox label left out.
const BLOCKS = `return [...document.querySelector('.pane.editor .tiptap').children].map((el) => {
  const copy = el.cloneNode(true);
  for (const label of copy.querySelectorAll('label')) label.remove();
  return el.tagName.toLowerCase() + ': ' + copy.textContent;
});`;

async function blocksBecome(s, expected, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let seen;
  for (;;) {
    seen = await s.execute(BLOCKS);
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await sleep(50);
  }
  assert.deepEqual(seen, expected);
}

// Types into the note body and waits until the body shows the text, as a
// user sees it before clicking elsewhere: WebDriver's clicks do not queue
// behind the X keys the page has yet to take.
async function typeAndSee(s, text) {
  typeText(text);
  await s.waitFor(
    `return document.querySelector('.pane.editor .tiptap')?.textContent.includes(${JSON.stringify(text)})`,
    10000,
  );
}

async function newNote(s, title) {
  await click(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  typeText(title);
  press('Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

// Where a point of the page is on the screen: the page fills the window
// below its menu bar.
async function screenPoint(s, x, y) {
  const xid = String(await ok(s.invoke('automation_window_xid')));
  const g = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', xid)
      .trim()
      .split('\n')
      .map((l) => l.split('=')),
  );
  const offset = await s.execute(
    'return { dx: arguments[0] - window.innerWidth, dy: arguments[1] - window.innerHeight };',
    Number(g.WIDTH),
    Number(g.HEIGHT),
  );
  return {
    x: Math.round(Number(g.X) + offset.dx + x),
    y: Math.round(Number(g.Y) + offset.dy + y),
  };
}

function storedNote(dataDir, title) {
  const out = execFileSync(
    'sqlite3',
    [
      '-json',
      join(dataDir, 'vexalune.db'),
      `SELECT title, content_json, plain_text FROM notes WHERE title = '${title}'`,
    ],
    { encoding: 'utf8' },
  );
  const rows = out.trim() === '' ? [] : JSON.parse(out);
  assert.equal(rows.length, 1, `one stored note titled ${title}`);
  return { ...rows[0], content: JSON.parse(rows[0].content_json) };
}

describe('typing in the application at machine speed', () => {
  it('input rules keep the key typed right after them in place', async () => {
    const session = await inApp(async (s) => {
      await newNote(s, 'Rules');
      typeText('- Rule bullet');
      press('Return', 'Return');
      typeText('### Rule subheading');
      press('Return');
      typeText('> Rule quote');
      press('Return', 'Return');
      typeText('1. Rule first');
      press('Return', 'Return');
      typeText('[ ] Rule task');
      press('Return', 'Return');
      typeText('``` Rule code');
      press('Return', 'Return', 'Return');
      typeText('---Rule after the line');
      await blocksBecome(s, [
        'ul: Rule bullet',
        'h3: Rule subheading',
        'blockquote: Rule quote',
        'ol: Rule first',
        'ul: Rule task',
        'pre: Rule code',
        'hr: ',
        'p: Rule after the line',
      ]);
    });
    const note = storedNote(session.dataDir, 'Rules');
    assert.deepEqual(
      note.content.content.map((n) => n.type),
      [
        'bulletList',
        'heading',
        'blockquote',
        'orderedList',
        'taskList',
        'codeBlock',
        'horizontalRule',
        'paragraph',
      ],
    );
  });

  it('Down out of a table, and a click below a closing table, then typing', async () => {
    const session = await inApp(async (s) => {
      await newNote(s, 'Table');
      await typeAndSee(s, 'Before the table');
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Insert table"]');
      await s.waitFor("return document.querySelectorAll('.tiptap table td').length === 6");
      await click(s, '.tiptap table tr:last-child td:last-child');
      await typeAndSee(s, 'last');
      press('Down');
      typeText('after1');
      await blocksBecome(s, ['p: Before the table', 'div: last', 'p: after1']);

      // A table that closes the note, and a click just below it.
      press('Return');
      await click(s, 'header.top.toolbar .toolbar-tools button[title="Insert table"]');
      await s.waitFor("return document.querySelectorAll('.tiptap table').length === 2");
      const below = await s.execute(
        `const r = document.querySelectorAll('.tiptap table')[1].getBoundingClientRect();
         return { x: r.left + 40, y: r.bottom + 12 };`,
      );
      const at = await screenPoint(s, below.x, below.y);
      xdotool('mousemove', at.x, at.y);
      xdotool('click', 1);
      typeText('below');
      await blocksBecome(s, ['p: Before the table', 'div: last', 'p: after1', 'div: ', 'p: below']);
    });
    const note = storedNote(session.dataDir, 'Table');
    assert.deepEqual(
      note.content.content.map((n) => n.type),
      ['paragraph', 'table', 'paragraph', 'table', 'paragraph'],
    );
    assert.match(note.plain_text, /after1/);
    assert.match(note.plain_text, /below/);
  });

  it('a search typed with a note open keeps the focus and renames nothing', async () => {
    const session = await inApp(async (s) => {
      await newNote(s, 'Trip plan');
      await typeAndSee(s, 'Train tickets for Friday');
      await newNote(s, 'Packing');
      await typeAndSee(s, 'Socks and a coat');
      await click(s, 'aside.pane.sidebar .searchbox input');
      typeText('tickets');
      // Every key reaches the search field, and the note it finds opens
      // with its title as it was.
      const seen = await s
        .waitFor(
          `const search = document.querySelector('.searchbox input').value;
           const title = document.querySelector('textarea.doc-title')?.value;
           return search === 'tickets' && title === 'Trip plan';`,
          10000,
        )
        .catch(() => null);
      assert.deepEqual(
        await s.execute(`return {
          search: document.querySelector('.searchbox input').value,
          title: document.querySelector('textarea.doc-title')?.value,
        }`),
        { search: 'tickets', title: 'Trip plan' },
        seen === null ? 'the search and the open title within 10 s' : undefined,
      );
      assert.equal(
        await s.execute(
          "return document.activeElement === document.querySelector('.searchbox input')",
        ),
        true,
      );
    });
    assert.equal(storedNote(session.dataDir, 'Trip plan').plain_text, 'Train tickets for Friday');
    storedNote(session.dataDir, 'Packing');
  });
});
