// Pop-up menus in the real window with real X input: a title tooltip of
// the page is a window of its own, above everything the page draws, so it
// must never show over an open menu, and a click on a visible item acts.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ok, sleep, suiteDriver } from './app-session.mjs';
import { elementBoxesOnScreen, saveScreenshot } from './screen.mjs';
import { inAppForKeys } from './x11.mjs';

const driver = suiteDriver();

// Two notes at least, so that a title shows beside an open menu.
const inApp = (fn) => inAppForKeys(driver, fn, { notes: 2 });

const overlaps = (a, b) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The windows on the screen, other than the application's own, that cover
// part of `box`: tooltips, since nothing else runs on this display.
function windowsOver(box, ownXid) {
  const children = execFileSync('xwininfo', ['-root', '-children'], {
    env: driver.x11Env(),
    encoding: 'utf8',
  });
  const found = [];
  for (const line of children.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) (.*?)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (!m || Number(m[1]) === ownXid) continue;
    const rect = { x: Number(m[5]), y: Number(m[6]), width: Number(m[3]), height: Number(m[4]) };
    if (!overlaps(rect, box)) continue;
    const info = execFileSync('xwininfo', ['-id', m[1]], {
      env: driver.x11Env(),
      encoding: 'utf8',
    });
    if (/Map State: IsViewable/.test(info)) found.push(`${m[2]} ${m[3]}x${m[4]}+${m[5]}+${m[6]}`);
  }
  return found;
}

const centre = (b) => ({ x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) });
function moveTo(point) {
  driver.xdotool('mousemove', point.x - 2, point.y);
  driver.xdotool('mousemove', point.x, point.y);
}

// The pointer rests on a note's title just beside the open menu, as long as
// a tooltip needs to show; then no window may cover the menu.
async function restBesideMenu(s, shotName) {
  const [menu] = await elementBoxesOnScreen(s, driver.xdotool, '.context-menu');
  assert.ok(menu, 'the menu is open');
  const names = await elementBoxesOnScreen(s, driver.xdotool, '.pane.list .row.note .name');
  const name = names.find(
    (b) => b.y > menu.y && b.y + b.height < menu.y + menu.height && b.x < menu.x - 12,
  );
  assert.ok(name, 'a note title beside the menu');
  moveTo({ x: Math.round(Math.min(menu.x - 8, name.x + name.width - 4)), y: centre(name).y });
  await sleep(1500);
  const covering = windowsOver(menu, Number(await ok(s.invoke('automation_window_xid'))));
  if (covering.length > 0) saveScreenshot(driver.xvfb.display, join(tmpdir(), shotName));
  assert.deepEqual(covering, [], `no window over the menu (see ${join(tmpdir(), shotName)})`);
}

async function clickItem(s, label) {
  const items = await elementBoxesOnScreen(s, driver.xdotool, '.context-menu button');
  const item = items.find((b) => b.text === label);
  assert.ok(item, `the menu shows ${label}`);
  moveTo(centre(item));
  driver.xdotool('click', 1);
}

const rowTitles = (s) =>
  s.execute(
    "return [...document.querySelectorAll('.pane.list .row.note .name')].map((e) => e.textContent)",
  );

describe('a title tooltip and an open menu', () => {
  it('the note context menu stays uncovered and its items act on a click', async () => {
    await inApp(async (s) => {
      const names = await elementBoxesOnScreen(s, driver.xdotool, '.pane.list .row.note .name');
      const [first] = await rowTitles(s);
      const target = names[0];
      // Open from the right half of the title, so that titles show beside the menu.
      moveTo({ x: Math.round(target.x + target.width * 0.6), y: centre(target).y });
      driver.xdotool('click', 3);
      await s.waitFor("return document.querySelector('.context-menu') !== null", 5000);
      await restBesideMenu(s, 'vexalune-note-menu.png');
      await clickItem(s, 'Duplicate');
      await s.waitFor(
        `return [...document.querySelectorAll('.pane.list .row.note .name')].some((e) => e.textContent === ${JSON.stringify(`${first} (copy)`)})`,
        10000,
      );
      assert.equal(await s.execute("return document.querySelector('.context-menu')"), null);
    });
  });

  it('the sort menu stays uncovered and its items act on a click', async () => {
    await inApp(async (s) => {
      const [button] = await elementBoxesOnScreen(s, driver.xdotool, '.pane.list .sort-tool');
      moveTo(centre(button));
      driver.xdotool('click', 1);
      await s.waitFor("return document.querySelector('.context-menu') !== null", 5000);
      await restBesideMenu(s, 'vexalune-sort-menu.png');
      await clickItem(s, 'Title A–Z');
      // The label changes at once; the list sorted anew arrives after it.
      await s.waitFor(
        `if (document.querySelector('.sort-tool-label')?.textContent !== 'Title A–Z') return false;
         const t = [...document.querySelectorAll('.pane.list .row.note .name')].map((e) => e.textContent);
         return t.length > 1 && t.every((x, i) => i === 0 || t[i - 1].localeCompare(x) <= 0);`,
        10000,
      );
      const titles = await rowTitles(s);
      assert.deepEqual(
        titles,
        [...titles].sort((a, b) => a.localeCompare(b)),
      );
    });
  });
});
