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
import { inApp as inAppWith, ok, queryRows, sleep, suiteDriver } from './app-session.mjs';
import { elementBoxesOnScreen, inkIn, saveScreenshot, screenshot } from './screen.mjs';
import { pressAndMove } from './x11.mjs';

const KEY_DELAY_MS = 5;

const driver = suiteDriver();
const xdotool = (...args) => driver.xdotool(...args);
const x11 = () => ({ ...process.env, DISPLAY: driver.xvfb.display });
const freshDir = (prefix) => mkdtempSync(join(tmpdir(), prefix));

const typeText = (text) => xdotool('type', '--delay', KEY_DELAY_MS, '--', text);
const press = (...names) => xdotool('key', '--clearmodifiers', '--delay', KEY_DELAY_MS, ...names);

// A PNG of one colour that stands out from the page, `width` × `height`.
function picture(dir, name, colour, width = 160, height = 60) {
  const file = join(dir, name);
  execFileSync('convert', ['-size', `${width}x${height}`, `xc:${colour}`, `png:${file}`]);
  return file;
}

const inApp = (fn, dataDir) =>
  inAppWith(driver, fn, {
    dataDir,
    ready: async (s) => {
      await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      xdotool('windowfocus', '--sync', String(await ok(s.invoke('automation_window_xid'))));
    },
  });

// The centre of the first element matching `css`, on the screen.
async function centreOf(s, css) {
  const [box] = await elementBoxesOnScreen(s, xdotool, css);
  assert.ok(box && box.width > 0, `${css} is on the screen`);
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

async function realClick(s, css) {
  const at = await centreOf(s, css);
  xdotool('mousemove', at.x, at.y);
  xdotool('click', 1);
}

// A new note from the list's button, its title typed, Return into the body.
async function newNote(s, title) {
  await realClick(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  typeText(title);
  press('Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

// The body's blocks as the user sees them: "p: text" or "image: alt".
const BLOCKS = `return [...document.querySelector('.pane.editor .tiptap').children]
  .filter((el) => !el.classList.contains('ProseMirror-gapcursor')).map((el) =>
  el.matches('.image-attachment, [data-node-view-wrapper]') || el.querySelector('.image-attachment')
    ? 'image: ' + (el.querySelector('img')?.alt ?? '?')
    : el.tagName.toLowerCase() + ': ' + el.textContent);`;

async function blocksBecome(s, expected, timeoutMs = 15000) {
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

const imagesShown = (s, count) =>
  s.waitFor(
    `const images = [...document.querySelectorAll('.pane.editor .image-attachment img')];
     return images.length === ${count} && images.every((i) => i.complete && i.naturalWidth > 0);`,
    15000,
  );

// Every image and every line of text of the body shows ink on the screen.
async function inkOnScreen(s, shotName) {
  await sleep(200);
  const shot = screenshot(driver.xvfb.display);
  const images = await elementBoxesOnScreen(s, xdotool, '.pane.editor .image-attachment img');
  const lines = await elementBoxesOnScreen(s, xdotool, '.pane.editor .tiptap > p');
  const blank = [...images, ...lines.filter((b) => b.text !== '')].filter((b) => {
    // A picture of one colour has no ink inside itself: measure its frame.
    const frame =
      b.text === '' ? { x: b.x - 4, y: b.y - 4, width: b.width + 8, height: b.height + 8 } : b;
    return inkIn(shot, frame) < 8;
  });
  if (blank.length > 0) saveScreenshot(driver.xvfb.display, join(tmpdir(), shotName));
  assert.deepEqual(blank, [], `nothing blank on the screen (see ${join(tmpdir(), shotName)})`);
}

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
      { env: x11(), stdio: 'ignore' },
    );
    try {
      await sleep(300);
      const session = await inApp(async (s) => {
        await newNote(s, 'Pasted twice');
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
        await blocksBecome(s, [
          'p: Before the pictures',
          'image: image.png',
          'p: Next',
          'image: image.png',
          'p: Last',
        ]);
        await inkOnScreen(s, 'vexalune-pasted-twice.png');
      });
      const stored = storedBlocks(session.dataDir, 'Pasted twice');
      assert.deepEqual(stored.blocks, [
        'paragraph: Before the pictures',
        'image: image.png',
        'paragraph: Next',
        'image: image.png',
        'paragraph: Last',
      ]);
      assert.equal(new Set(stored.images).size, 2, 'two attachments');
      assert.deepEqual([...stored.links].sort(), [...stored.images].sort());
    } finally {
      owner.kill();
    }
  });

  it('picked with Insert image twice, text typed after each', async () => {
    const dir = freshDir('vexalune-kept-');
    const first = picture(dir, 'first.png', '#2050c0');
    const second = picture(dir, 'second.png', '#20a040');
    const session = await inApp(async (s) => {
      await newNote(s, 'Picked twice');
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
      await blocksBecome(s, [
        'p: Top line',
        'image: first.png',
        'p: Between',
        'image: second.png',
        'p: After',
      ]);
      await inkOnScreen(s, 'vexalune-picked-twice.png');
    });
    const stored = storedBlocks(session.dataDir, 'Picked twice');
    assert.deepEqual(stored.blocks, [
      'paragraph: Top line',
      'image: first.png',
      'paragraph: Between',
      'image: second.png',
      'paragraph: After',
    ]);
    assert.deepEqual([...stored.links].sort(), [...stored.images].sort());
  });

  it('dropped from another window onto the end of the note, then typed after', async () => {
    const dir = freshDir('vexalune-kept-');
    const image = picture(dir, 'Harbour.png', '#d08020');
    const session = await inApp(async (s) => {
      await newNote(s, 'Dropped');
      typeText('Above the drop');
      await blocksBecome(s, ['p: Above the drop']);
      const [body] = await elementBoxesOnScreen(s, xdotool, '.pane.editor .tiptap');
      const target = { x: Math.round(body.x + 60), y: Math.round(body.y + body.height - 6) };
      const source = spawn(process.env.VEXALUNE_DRAG_SOURCE, ['1350', '50', image], {
        stdio: ['ignore', 'pipe', 'inherit'],
        env: x11(),
      });
      let said = '';
      source.stdout.on('data', (d) => (said += d));
      try {
        const deadline = Date.now() + 10000;
        while (!said.includes('ready')) {
          assert.ok(Date.now() < deadline, 'the drag source never showed');
          await sleep(20);
        }
        await pressAndMove(xdotool, { x: 1450, y: 150 }, target);
        xdotool('mousemove', target.x + 2, target.y);
        await sleep(300);
        xdotool('mouseup', 1);
        await imagesShown(s, 1);
      } finally {
        source.kill();
      }
      // The drop came from another window: the keys go to this one again.
      xdotool('windowfocus', '--sync', String(await ok(s.invoke('automation_window_xid'))));
      typeText('Below the drop');
      await blocksBecome(s, ['p: Above the drop', 'image: Harbour.png', 'p: Below the drop']);
      await inkOnScreen(s, 'vexalune-dropped.png');
    });
    const stored = storedBlocks(session.dataDir, 'Dropped');
    assert.deepEqual(stored.blocks, [
      'paragraph: Above the drop',
      'image: Harbour.png',
      'paragraph: Below the drop',
    ]);
    assert.deepEqual(stored.links, stored.images);
  });
});
