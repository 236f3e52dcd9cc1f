// Editing in the real application under Xvfb with real X key events
// (xdotool, 5 ms a key): every key lands where it was typed after input
// rules and around tables, and a search typed with a note open keeps the
// focus in the search field. The library file is read after quitting.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { answerBecomes, click, suiteDriver } from './app-session.mjs';
import { pageOriginOnScreen } from './screen.mjs';
import { inAppForKeys, NEW_NOTE, newNoteByKeys, realKeys } from './x11.mjs';
// Input rules typed one after another, what the body shows and what is stored.
import INPUT_RULES from '../../../../test/fixtures/input-rules.json' with { type: 'json' };

const driver = suiteDriver();

// Runs `fn` in the application on a fresh data directory, focused for X
// keys, then quits it with File > Quit; answers the session.
const inApp = (fn) => inAppForKeys(driver, fn);

// Real key events into the focused window: text, or key names ("Return").
const { typeText, press } = realKeys(driver.xdotool);

// The body's blocks as tag and text, a task item's checkbox label left out.
const BLOCKS = `return [...document.querySelector('.pane.editor .tiptap').children].map((el) => {
  const copy = el.cloneNode(true);
  for (const label of copy.querySelectorAll('label')) label.remove();
  return el.tagName.toLowerCase() + ': ' + copy.textContent;
});`;

const blocksBecome = (s, expected) => answerBecomes(s, BLOCKS, expected);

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

const newNote = (s, title) => newNoteByKeys(s, driver.xdotool, title, () => click(s, NEW_NOTE));

// Where a point of the page is on the screen.
async function screenPoint(s, x, y) {
  const origin = await pageOriginOnScreen(s, driver.xdotool);
  return { x: Math.round(origin.x + x), y: Math.round(origin.y + y) };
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
      // Each rule is followed at once by its text; Return twice leaves a list
      // or a quote, and the code block is left with three.
      for (const { text, enters } of INPUT_RULES.typed) {
        typeText(text);
        if (enters > 0) press(...Array(enters).fill('Return'));
      }
      await blocksBecome(s, INPUT_RULES.shown);
    });
    const note = storedNote(session.dataDir, 'Rules');
    assert.deepEqual(
      note.content.content.map((n) => n.type),
      INPUT_RULES.stored,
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
      driver.xdotool('mousemove', at.x, at.y);
      driver.xdotool('click', 1);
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
