// An image inserted into a note survives the keys typed right after it, in
// the real window with real X input (xdotool, 5 ms a key; xclip for the
// clipboard; real clicks and a real drag from another window): pasted,
// picked and dropped. What the screen shows is checked in screenshots, what
// was saved in the library file after quitting.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answerBecomes, ok, queryRows, sleep, suiteDriver } from './app-session.mjs';
import { assertInkIn, clickOnScreen, elementBoxesOnScreen } from './screen.mjs';
import {
  dropFromSource,
  focusForKeys,
  inAppForKeys,
  NEW_NOTE,
  newNoteByKeys,
  realKeys,
} from './x11.mjs';

const driver = suiteDriver();
const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));

const { typeText, press } = realKeys(driver.xdotool, { clearModifiers: true });

// A PNG of one colour that stands out from the page, `width` × `height`.
function picture(dir, name, colour, width = 160, height = 60) {
  const file = join(dir, name);
  execFileSync('convert', ['-size', `${width}x${height}`, `xc:${colour}`, `png:${file}`]);
  return file;
}

const inApp = (fn) => inAppForKeys(driver, fn);

const realClick = (s, css) => clickOnScreen(s, driver.xdotool, css);

// A new note from the list's button, its title typed, Return into the body.
const newNote = (s, title) => newNoteByKeys(s, driver.xdotool, title, () => realClick(s, NEW_NOTE));

// The body's blocks as the user sees them: "p: text" or "image: alt".
const BLOCKS = `return [...document.querySelector('.pane.editor .tiptap').children]
  .filter((el) => !el.classList.contains('ProseMirror-gapcursor')).map((el) =>
  el.matches('.image-attachment, [data-node-view-wrapper]') || el.querySelector('.image-attachment')
    ? 'image: ' + (el.querySelector('img')?.alt ?? '?')
    : el.tagName.toLowerCase() + ': ' + el.textContent);`;

const blocksBecome = (s, expected) => answerBecomes(s, BLOCKS, expected, 15000);

const imagesShown = (s, count) =>
  s.waitFor(
    `const images = [...document.querySelectorAll('.pane.editor .image-attachment img')];
     return images.length === ${count} && images.every((i) => i.complete && i.naturalWidth > 0);`,
    15000,
  );

// Every image and every line of text of the body shows ink on the screen.
async function inkOnScreen(s, shotName) {
  await sleep(200);
  const images = await elementBoxesOnScreen(
    s,
    driver.xdotool,
    '.pane.editor .image-attachment img',
  );
  const lines = await elementBoxesOnScreen(s, driver.xdotool, '.pane.editor .tiptap > p');
  // A picture of one colour has no ink inside itself: measure its frame.
  const frames = images.map((b) => ({
    ...b,
    x: b.x - 4,
    y: b.y - 4,
    width: b.width + 8,
    height: b.height + 8,
  }));
  assertInkIn(driver.xvfb.display, [...frames, ...lines.filter((b) => b.text !== '')], shotName);
}

// Blocks as the user sees them, as the library file names them.
const asStored = (shown) => shown.map((b) => b.replace(/^p: /, 'paragraph: '));

function storedBlocks(dataDir, title) {
  const rows = queryRows(dataDir, `SELECT id, content_json FROM notes WHERE title = '${title}'`);
  assert.equal(rows.length, 1, `one note titled ${title}`);
  const doc = JSON.parse(rows[0].content_json);
  const blocks = (doc.content ?? []).map((n) =>
    n.type === 'image'
      ? `image: ${n.attrs.alt}`
      : `${n.type}: ${(n.content ?? []).map((t) => t.text ?? '').join('')}`,
  );
  const images = (doc.content ?? [])
    .filter((n) => n.type === 'image')
    .map((n) => n.attrs.attachmentId);
  const links = queryRows(
    dataDir,
    `SELECT attachment_id FROM note_attachments WHERE note_id = '${rows[0].id}'`,
  ).map((r) => r.attachment_id);
  return { blocks, images, links };
}

// Writes a note titled `title` with `steps` in the application, then checks
// that its body shows `shown` with ink on the screen, and after quitting that
// the library file holds the same blocks with every picture linked; answers
// what the file holds.
async function noteEndsAs(title, shown, steps) {
  const session = await inApp(async (s) => {
    await newNote(s, title);
    await steps(s);
    await blocksBecome(s, shown);
    await inkOnScreen(s, `vexalune-${title.toLowerCase().replace(/ /g, '-')}.png`);
  });
  const stored = storedBlocks(session.dataDir, title);
  assert.deepEqual(stored.blocks, asStored(shown));
  assert.deepEqual([...stored.links].sort(), [...stored.images].sort());
  return stored;
}

describe('an inserted image and the keys typed after it', () => {
  it('pasted with Ctrl+V after Return at the end of the text, twice', async () => {
    const dir = freshDir('vexalune-kept-');
    const owner = spawn(
      'xclip',
      [
        '-selection',
        'clipboard',
        '-t',
        'image/png',
        '-i',
        picture(dir, 'shot.png', '#c02030'),
        '-loops',
        '0',
      ],
      { env: driver.x11Env(), stdio: 'ignore' },
    );
    try {
      await sleep(300);
      const shown = [
        'p: Before the pictures',
        'image: image.png',
        'p: Next',
        'image: image.png',
        'p: Last',
      ];
      const stored = await noteEndsAs('Pasted twice', shown, async (s) => {
        typeText('Before the pictures');
        await blocksBecome(s, ['p: Before the pictures']);
        // As a user does: a click on the text, End, Return, Ctrl+V.
        await realClick(s, '.pane.editor .tiptap > p');
        press('End', 'Return', 'ctrl+v');
        await imagesShown(s, 1);
        typeText('Next');
        await blocksBecome(s, ['p: Before the pictures', 'image: image.png', 'p: Next']);
        press('ctrl+v');
        await imagesShown(s, 2);
        typeText('Last');
      });
      assert.equal(new Set(stored.images).size, 2, 'two attachments');
    } finally {
      owner.kill();
    }
  });

  it('picked with Insert image twice, text typed after each', async () => {
    const dir = freshDir('vexalune-kept-');
    const first = picture(dir, 'first.png', '#2050c0');
    const second = picture(dir, 'second.png', '#20a040');
    const shown = [
      'p: Top line',
      'image: first.png',
      'p: Between',
      'image: second.png',
      'p: After',
    ];
    await noteEndsAs('Picked twice', shown, async (s) => {
      typeText('Top line');
      press('Return');
      await ok(
        s.invoke('automation_answer_dialogs', { payload: [{ path: first }, { path: second }] }),
      );
      const button = 'header.top.toolbar .toolbar-tools button[title="Insert image"]';
      await realClick(s, button);
      await imagesShown(s, 1);
      typeText('Between');
      await blocksBecome(s, ['p: Top line', 'image: first.png', 'p: Between']);
      await realClick(s, button);
      await imagesShown(s, 2);
      typeText('After');
    });
  });

  it('dropped from another window onto the end of the note, then typed after', async () => {
    const dir = freshDir('vexalune-kept-');
    const image = picture(dir, 'Harbour.png', '#d08020');
    const shown = ['p: Above the drop', 'image: Harbour.png', 'p: Below the drop'];
    await noteEndsAs('Dropped', shown, async (s) => {
      typeText('Above the drop');
      await blocksBecome(s, ['p: Above the drop']);
      const [body] = await elementBoxesOnScreen(s, driver.xdotool, '.pane.editor .tiptap');
      const target = { x: Math.round(body.x + 60), y: Math.round(body.y + body.height - 6) };
      await dropFromSource(driver, [image], target, () => imagesShown(s, 1));
      // The drop came from another window: the keys go to this one again.
      await focusForKeys(s, driver.xdotool);
      typeText('Below the drop');
    });
  });
});
