// Coming back to a window under a window manager, with real X clicks and
// keys: after typing in a library window or a note window, a click on the
// other one's text raises it, that window reloads the note, and the keys
// typed at once land where the click put the caret, on the screen and in the
// library file.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  activate,
  launched,
  ok,
  queryRows,
  quitByMenu,
  sleep,
  switchToLabel,
  waitForList,
  waitForMenu,
} from './app-session.mjs';
import { inkIn, saveScreenshot, screenshot } from './screen.mjs';
import { Driver } from './webdriver.mjs';
import { startWindowManager, windowGeometry } from './x11.mjs';
import { join } from 'node:path';

let driver;
before(async () => {
  driver = await Driver.start();
  await startWindowManager(driver.xvfb.display);
});
after(() => driver?.stop());

const noteLabel = (id) => `note-${id.replace(/[^A-Za-z0-9]/g, '').slice(0, 40)}`;

// Where the page of the current window starts on the screen, from a real
// pointer move over it (the window's frame may be drawn by GTK or by the
// window manager).
async function pageOrigin(s) {
  const xid = String((await s.invoke('automation_window_xid')).value);
  const g = windowGeometry(driver.xdotool, xid);
  await s.execute(`window.__pointer = null;
    window.addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; });
    return null`);
  const at = { x: Math.round(g.X + g.WIDTH / 2), y: Math.round(g.Y + g.HEIGHT / 2) };
  driver.xdotool('mousemove', at.x, at.y);
  await s.waitFor('return window.__pointer !== null');
  const [x, y] = await s.execute('return window.__pointer');
  return { x: at.x - x, y: at.y - y };
}

// A place in the body's first paragraph of some length: the point over the
// left quarter of its character `at`, where a click puts the caret just
// before it, in page coordinates, with the paragraph's text.
const CLICK_TARGET = `
  const p = [...document.querySelectorAll('.pane.editor .tiptap > p')]
    .find((e) => e.textContent.length >= 12 && e.firstChild?.nodeType === Node.TEXT_NODE);
  if (!p) return null;
  const at = 5;
  const range = document.createRange();
  range.setStart(p.firstChild, at);
  range.setEnd(p.firstChild, at + 1);
  const r = range.getBoundingClientRect();
  const index = [...p.parentElement.children].indexOf(p);
  return { index, text: p.textContent, at, x: r.left + r.width / 4, y: r.top + r.height / 2 };`;

// The box of `text` inside the body's block `index`, in page coordinates.
const TEXT_BOX = `
  const [index, text] = arguments;
  const block = document.querySelector('.pane.editor .tiptap').children[index];
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(text);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + text.length);
    const r = range.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }
  return null;`;

const blockTexts = (s) =>
  s.execute(
    "return [...document.querySelector('.pane.editor .tiptap').children].map((e) => e.textContent)",
  );

const storedBlocks = (dataDir, id) => {
  const [row] = queryRows(dataDir, `SELECT content_json FROM notes WHERE id = '${id}'`);
  const text = (n) => (n.text ?? '') + (n.content ?? []).map(text).join('');
  return JSON.parse(row.content_json).content.map(text);
};

// Moves a window's frame to (x, y) and waits until it is there.
async function moveWindow(xid, x, y) {
  driver.xdotool('windowmove', xid, x, y);
  const deadline = Date.now() + 5000;
  for (;;) {
    const g = windowGeometry(driver.xdotool, xid);
    if (Math.abs(g.X - x) < 100 && Math.abs(g.Y - y) < 100) return;
    assert.ok(Date.now() < deadline, `window ${xid} moved to ${x}, ${y}`);
    await sleep(20);
  }
}

const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const written = ' written in the other window';

describe('coming back to a window with real clicks under a window manager', () => {
  for (const [clicked, other] of [
    ['the library window', 'its note window'],
    ['a note window', 'the library window'],
  ]) {
    it(`after typing in ${other}, one click on ${clicked}'s text raises it: the keys typed at once are kept where it landed`, async () => {
      let id;
      let expected;
      const session = await launched(driver, async (s) => {
        await waitForList(s);
        id = await s.execute(
          "return document.querySelector('.pane.list .row.note.on').dataset.noteId",
        );
        const windows = { main: { xid: String((await s.invoke('automation_window_xid')).value) } };
        await moveWindow(windows.main.xid, 0, 0);
        await waitForMenu(s, (m) => m.items['app.note-open-window'].enabled);
        assert.equal(await ok(activate(s, 'app.note-open-window')), true);
        const note = noteLabel(id);
        await switchToLabel(s, note);
        await s.waitFor("return document.querySelector('.note-window-app .tiptap') !== null");
        windows[note] = { xid: String((await s.invoke('automation_window_xid')).value) };
        // Below the library window's text and over its lower part.
        await moveWindow(windows[note].xid, 700, 760);
        const [target, writer] = clicked === 'a note window' ? [note, 'main'] : ['main', note];

        // Where the click lands in the clicked window, seen from its page.
        await switchToLabel(s, target);
        const place = await s.execute(CLICK_TARGET);
        assert.ok(place, 'the open note has a paragraph to click in');
        const origin = await pageOrigin(s);
        const click = { x: Math.round(origin.x + place.x), y: Math.round(origin.y + place.y) };

        // The other window in front, typed in at the note's end with real keys.
        await switchToLabel(s, writer);
        driver.xdotool('windowactivate', '--sync', windows[writer].xid);
        await s.execute("document.querySelector('.pane.editor .tiptap').focus(); return null");
        driver.xdotool('key', '--delay', 5, 'ctrl+End');
        driver.xdotool('type', '--delay', 5, '--', written);
        const deadline = Date.now() + 10000;
        while (!storedBlocks(s.dataDir, id).some((b) => b.endsWith(written))) {
          assert.ok(Date.now() < deadline, `${other} saved its text`);
          await sleep(50);
        }
        // That version, with the letters where the click lands.
        expected = (await blockTexts(s)).map((b, i) =>
          i === place.index ? b.slice(0, place.at) + letters + b.slice(place.at) : b,
        );

        // One click on the window behind, and the keys right after it.
        driver.xdotool(
          'mousemove',
          click.x,
          click.y,
          'click',
          1,
          'type',
          '--delay',
          5,
          '--',
          letters,
        );

        await switchToLabel(s, target);
        const shownDeadline = Date.now() + 10000;
        let shown = await blockTexts(s);
        while (JSON.stringify(shown) !== JSON.stringify(expected) && Date.now() < shownDeadline) {
          await sleep(50);
          shown = await blockTexts(s);
        }
        assert.deepEqual(shown, expected, "both windows' text, the keys where the click landed");
        assert.equal(
          await s.execute('return document.activeElement?.classList.contains("tiptap")'),
          true,
          'the focus stays in the body',
        );

        // On the screen: ink where the letters are.
        const box = await s.execute(TEXT_BOX, place.index, letters);
        const onScreen = { ...box, x: box.x + origin.x, y: box.y + origin.y };
        const inkDeadline = Date.now() + 1000;
        let ink = inkIn(screenshot(driver.xvfb.display), onScreen);
        while (ink < 50 && Date.now() < inkDeadline) {
          await sleep(100);
          ink = inkIn(screenshot(driver.xvfb.display), onScreen);
        }
        if (ink < 50) saveScreenshot(driver.xvfb.display, join(s.dataDir, 'letters.png'));
        assert.ok(ink >= 50, `the letters are painted (${ink} pixels; screen in ${s.dataDir})`);
        await quitByMenu(s);
      });
      assert.deepEqual(storedBlocks(session.dataDir, id), expected, 'every key stored');
    });
  }
});
