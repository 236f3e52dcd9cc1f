// What the X screen shows: screenshots of the root window (what GTK drew,
// not what WebDriver would draw afresh from the page) and the boxes of the
// page's text blocks mapped onto it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { windowGeometry } from './x11.mjs';

/** The root window as { width, height, pixels } (RGB bytes), through ImageMagick. */
export function screenshot(display) {
  const ppm = execFileSync('import', ['-window', 'root', '-depth', '8', 'ppm:-'], {
    env: { ...process.env, DISPLAY: display },
    maxBuffer: 256 * 1024 * 1024,
  });
  // P6, width, height, maxval, each followed by one whitespace byte.
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at += 1;
    const start = at;
    while (!/\s/.test(String.fromCharCode(ppm[at]))) at += 1;
    fields.push(ppm.subarray(start, at).toString('latin1'));
  }
  at += 1;
  const [magic, width, height, maxval] = fields;
  if (magic !== 'P6' || maxval !== '255')
    throw new Error(`unexpected screenshot ${magic} ${maxval}`);
  return { width: Number(width), height: Number(height), pixels: ppm.subarray(at) };
}

/** Writes a screenshot as a PNG for a person to look at. */
export function saveScreenshot(display, file) {
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display } });
}

/**
 * Pixels inside `box` (screen coordinates) that stand out from the box's
 * most common colour, its background: the ink of text drawn there.
 */
export function inkIn(shot, box) {
  const x0 = Math.max(0, Math.floor(box.x));
  const y0 = Math.max(0, Math.floor(box.y));
  const x1 = Math.min(shot.width, Math.ceil(box.x + box.width));
  const y1 = Math.min(shot.height, Math.ceil(box.y + box.height));
  const counts = new Map();
  for (let y = y0; y < y1; y += 1) {
    for (let x = x0; x < x1; x += 1) {
      const i = (y * shot.width + x) * 3;
      const key = (shot.pixels[i] << 16) | (shot.pixels[i + 1] << 8) | shot.pixels[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  let background = 0;
  let most = -1;
  for (const [key, n] of counts) {
    if (n > most) {
      most = n;
      background = key;
    }
  }
  const br = background >> 16;
  const bg = (background >> 8) & 255;
  const bb = background & 255;
  let ink = 0;
  for (const [key, n] of counts) {
    const d =
      Math.abs((key >> 16) - br) + Math.abs(((key >> 8) & 255) - bg) + Math.abs((key & 255) - bb);
    if (d > 150) ink += n;
  }
  return ink;
}

// In the page: every block of the note that holds text (the title field,
// then the body's text blocks in order) with the part of its text's box that
// the note's pane shows, in the page's coordinates.
const TEXT_BOXES = `
  const boxes = [];
  const pane = document.querySelector('.pane.editor .doc-scroll');
  if (!pane) return JSON.stringify({ boxes, ratio: window.devicePixelRatio });
  // Only what the note's scrolling pane shows of each box.
  const view = pane.getBoundingClientRect();
  const add = (block, text, r) => {
    const x0 = Math.max(r.left, view.left), x1 = Math.min(r.right, view.right);
    const y0 = Math.max(r.top, view.top), y1 = Math.min(r.bottom, view.bottom);
    if (x1 - x0 >= 4 && y1 - y0 >= 8) boxes.push({ block, text, x: x0, y: y0, width: x1 - x0, height: y1 - y0 });
  };
  const title = pane.querySelector('.doc-title');
  if (title && title.value.trim() !== '') add('title', title.value, title.getBoundingClientRect());
  for (const el of pane.querySelectorAll('.tiptap :is(p, h1, h2, h3, h4, h5, h6, pre)')) {
    if (el.textContent.trim() === '') continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    add(el.tagName.toLowerCase(), el.textContent, range.getBoundingClientRect());
  }
  return JSON.stringify({ boxes, ratio: window.devicePixelRatio });`;

/**
 * The note's text blocks with their boxes on the screen. The page sits at
 * the bottom of its window, below the menu bar.
 */
export async function textBoxesOnScreen(session, xdotool) {
  const page = JSON.parse(await session.execute(TEXT_BOXES));
  if (page.ratio !== 1) throw new Error(`device pixel ratio ${page.ratio}`);
  const origin = await pageOriginOnScreen(session, xdotool);
  return page.boxes.map((b) => ({ ...b, x: b.x + origin.x, y: b.y + origin.y }));
}

/**
 * Where the page's top left corner is on the screen: the page fills its
 * window below the menu bar.
 */
export async function pageOriginOnScreen(session, xdotool) {
  const g = windowGeometry(xdotool, (await session.invoke('automation_window_xid')).value);
  const inner = await session.execute('return [window.innerWidth, window.innerHeight]');
  return { x: g.X + g.WIDTH - inner[0], y: g.Y + g.HEIGHT - inner[1] };
}

/**
 * Asserts that every one of `boxes` shows at least `minInk` pixels of ink on
 * the screen; when one does not, the screenshot is kept in the temporary
 * folder as `shotName` for a person to look at.
 */
export function assertInkIn(display, boxes, shotName, minInk = 8) {
  const shot = screenshot(display);
  const blank = boxes.filter((b) => inkIn(shot, b) < minInk);
  const file = join(tmpdir(), shotName);
  if (blank.length > 0) saveScreenshot(display, file);
  assert.deepEqual(blank, [], `nothing blank on the screen (see ${file})`);
}

/** The blocks among `boxes` that show no ink on `shot`. */
export function blocksWithoutInk(shot, boxes, minInk = 8) {
  return boxes
    .filter((b) => b.width > 0 && b.height > 0)
    .map((b) => ({ ...b, ink: inkIn(shot, b) }))
    .filter((b) => b.ink < minInk);
}

/**
 * The boxes of the page's elements that match `css`, on the screen, each
 * cut to the part the window shows.
 */
export async function elementBoxesOnScreen(session, xdotool, css) {
  const boxes = await session.execute(
    `return [...document.querySelectorAll(arguments[0])].map((el) => {
       const r = el.getBoundingClientRect();
       const x0 = Math.max(0, r.left), y0 = Math.max(0, r.top);
       const x1 = Math.min(window.innerWidth, r.right), y1 = Math.min(window.innerHeight, r.bottom);
       return { text: el.textContent, x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
     });`,
    css,
  );
  const origin = await pageOriginOnScreen(session, xdotool);
  return boxes.map((b) => ({ ...b, x: b.x + origin.x, y: b.y + origin.y }));
}

// A real click at the centre of the first element matching `css`.
export async function clickOnScreen(session, xdotool, css) {
  const [box] = await elementBoxesOnScreen(session, xdotool, css);
  if (!box || box.width === 0) throw new Error(`${css} is not on the screen`);
  xdotool('mousemove', Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
  xdotool('click', 1);
}
