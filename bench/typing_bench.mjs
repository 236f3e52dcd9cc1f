// Typing benchmark in the real application (under Xvfb through
// WebKitWebDriver): real X key events (xdotool) at a typist's pace, from the
// key sent to its frame painted, p50 and p99 over BENCH_TYPING_KEYS keys
// (300), in a short new note and at the end of a 5 000-word note of a
// library of BENCH_NOTES notes (100 000). After each run the X screen must
// show ink in every text block of the note on screen. Prints the figures,
// then the same figures as JSON. Run by `make bench`.
//
// The keys go through one xdotool that runs for the whole run and reads its
// commands from a pipe, so that no process is started per key. A key's time
// starts when its command is written to that pipe and ends when the page has
// rendered the frame holding the change: a task queued from the first
// animation frame after the editor's input event runs once that frame's
// rendering is done. The X screen is then checked for the typed text.
// BENCH_TYPING_TRACE=1 also prints each key over 30 ms by stage (to the
// page, keydown to input, to its animation frame, the frame) with the frames
// of over 30 ms around it, and the keys at which the caret's block or the
// pane's scroll height changed. BENCH_TYPING_NOTE=short, long or blocks
// runs one of the three notes; BENCH_TYPING_CSS adds its style sheet to the
// page before typing, to weigh a style against the page's own.
//
// Big notes: the library also holds a note of 3 000 blocks (about 750 KB of
// document). Before typing in a big note, each of the two is opened
// BENCH_OPEN_RUNS times (10) by a click on its row, each time from a short
// note: from the click's event to the frame rendered once the editor shows
// the note's title and first line, p50 and p99. Typing then runs in the
// 5 000-word note and in the 3 000-block note.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import { click, sleep } from '../native/shell/tests/e2e/app-session.mjs';
import {
  blocksWithoutInk,
  screenshot,
  textBoxesOnScreen,
} from '../native/shell/tests/e2e/screen.mjs';
import { benchLibrary, pct } from './bench_support.mjs';

const KEYS = Number(process.env.BENCH_TYPING_KEYS ?? 300);
const NOTES = Number(process.env.BENCH_NOTES ?? 100000);
const WORDS = 5000;
const PACE_MS = Number(process.env.BENCH_TYPING_PACE_MS ?? 60);
const TRACE = Boolean(process.env.BENCH_TYPING_TRACE);
const ONLY = process.env.BENCH_TYPING_NOTE;
const LONG_NOTE = 'bench-long';
const BLOCKS_NOTE = 'bench-blocks';
const BLOCKS = 3000;
const OPEN_RUNS = Number(process.env.BENCH_OPEN_RUNS ?? 10);

const now = () => performance.timeOrigin + performance.now();

// The words of the long note, twenty to a paragraph.
function longDocument() {
  const vocabulary = 'harbour morning ferry tickets quiet coast window paper river stone'.split(
    ' ',
  );
  const paragraphs = [];
  for (let p = 0; p < WORDS / 20; p += 1) {
    const words = [];
    for (let w = 0; w < 20; w += 1) words.push(vocabulary[(p * 7 + w * 3) % vocabulary.length]);
    paragraphs.push({
      type: 'paragraph',
      content: [{ type: 'text', text: `${words.join(' ')}.` }],
    });
  }
  return { type: 'doc', content: paragraphs };
}

// 3 000 blocks of about 250 bytes each: a heading every tenth, paragraphs between.
function blocksDocument() {
  const sentence =
    'The ferry left the harbour at first light, and the quiet coast slid past the window';
  const blocks = [];
  for (let b = 0; b < BLOCKS; b += 1) {
    const text = `${b}. ${sentence}; ${sentence.toLowerCase()}, stone by stone and river by river.`;
    blocks.push(
      b % 10 === 0
        ? {
            type: 'heading',
            attrs: { level: 2 },
            content: [{ type: 'text', text: `Part ${b / 10}` }],
          }
        : { type: 'paragraph', content: [{ type: 'text', text }] },
    );
  }
  return { type: 'doc', content: blocks };
}

// The library: count - 2 short notes, the long note, the newest, which the
// window opens first, and the note of many blocks just below it.
function library(count) {
  const time = Date.now();
  const note = (id, title, content, at) => ({
    id,
    folderId: 'bench',
    title,
    content,
    contentVersion: 1,
    plainText: content.content.map((p) => p.content[0].text).join('\n'),
    createdAt: at,
    updatedAt: at,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
  });
  return benchLibrary(
    count - 2,
    [
      note(LONG_NOTE, 'Long note', longDocument(), time),
      note(BLOCKS_NOTE, 'Blocks note', blocksDocument(), time - 1),
    ],
    time,
  );
}

// The two big notes as the editor shows them once open: title and first line.
const BIG_NOTES = {
  long: { title: 'Long note', first: () => longDocument().content[0].content[0].text },
  blocks: { title: 'Blocks note', first: () => blocksDocument().content[0].content[0].text },
};

// Opens the big note `name` by a click on its row, from a short note that
// was open before; the time from the click's event to the frame rendered
// with its title and first line shown.
async function openByClick(s, name) {
  const { title, first } = BIG_NOTES[name];
  const big = Object.values(BIG_NOTES).map((n) => n.title);
  const short = await s.execute(
    `const row = [...document.querySelectorAll('.pane.list .row.note')].find(
      (r) => !arguments[0].includes(r.querySelector('.name').textContent));
    return row ? [row, row.querySelector('.name').textContent] : null`,
    big,
  );
  if (!short) throw new Error('no short note in the list');
  await s.req('POST', `/element/${Object.values(short[0])[0]}/click`, {});
  await s.waitFor(
    `return document.querySelector('.pane.editor .doc-title')?.value === ${JSON.stringify(short[1])}`,
    60000,
  );
  await sleep(300);
  const row = await s.execute(
    `const [title, first] = arguments;
    window.__openedAt = null;
    const row = [...document.querySelectorAll('.pane.list .row.note')].find(
      (r) => r.querySelector('.name').textContent === title);
    if (!row) return null;
    const shown = () => document.querySelector('.pane.editor .doc-title')?.value === title &&
      document.querySelector('.pane.editor .tiptap > *')?.textContent === first;
    row.addEventListener('mousedown', (event) => {
      const check = () => {
        if (!shown()) return requestAnimationFrame(check);
        setTimeout(() => { window.__openedAt = performance.now() - event.timeStamp; }, 0);
      };
      requestAnimationFrame(check);
    }, { once: true, capture: true });
    return row`,
    title,
    first(),
  );
  if (!row) throw new Error(`${title} is not in the list`);
  await s.req('POST', `/element/${Object.values(row)[0]}/click`, {});
  return s.waitFor('return window.__openedAt ?? false', 60000);
}

// In the page: for each key, when it arrived and when the frame holding its
// change had been rendered.
const INSTRUMENT = `
  const dom = document.querySelector('.pane.editor .tiptap');
  const scroller = document.querySelector('.pane.editor .doc-scroll');
  // With BENCH_TYPING_TRACE: the caret's block height and the pane's scroll,
  // read once the frame is rendered so that nothing is laid out for it.
  const layoutNow = () => {
    const block = window.getSelection()?.anchorNode?.parentElement?.closest('.tiptap > *');
    return { block: block?.offsetHeight, top: scroller.scrollTop, height: scroller.scrollHeight };
  };
  const marks = [];
  window.__typingMarks = marks;
  const clock = () => performance.timeOrigin + performance.now();
  dom.addEventListener('keydown', () => marks.push({ keyAt: clock() }), true);
  dom.addEventListener('input', () => {
    const mark = marks[marks.length - 1];
    if (!mark || mark.inputAt) return;
    mark.inputAt = clock();
    requestAnimationFrame(() => {
      mark.frameAt = clock();
      setTimeout(() => {
        mark.paintedAt = clock();
        if (${TRACE}) mark.layout = layoutNow();
      }, 0);
    });
  });
  // With BENCH_TYPING_TRACE: each gap of over 30 ms between animation frames.
  const events = [];
  window.__typingEvents = events;
  if (!${TRACE}) return null;
  let lastFrame = clock();
  const frame = () => {
    const at = clock();
    if (at - lastFrame > 30) events.push({ gapFrom: lastFrame, at });
    lastFrame = at;
    if (!window.__typingStop) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return null;`;

// One xdotool for the whole run, taking one command per line on its input.
function keySender(display) {
  const child = spawn('xdotool', ['-'], {
    stdio: ['pipe', 'ignore', 'inherit'],
    env: { ...process.env, DISPLAY: display },
  });
  let failure = null;
  child.on('error', (error) => (failure = error));
  child.on('exit', (code) => (failure ??= new Error(`xdotool ended with ${code}`)));
  return {
    key(name) {
      if (failure) throw failure;
      child.stdin.write(`key --delay 0 ${name}\n`);
    },
    // Ends the reader once it has sent every key written to it.
    async close() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.stdin.end();
        await ended;
      }
    },
  };
}

const layoutText = (l) => (l ? `block ${l.block}px, scroll ${l.top}/${l.height}px` : '-');

// Prints each key slower than 30 ms by stage, with the slow frames around it.
function traceSlowKeys(marks, sent, events) {
  const r = (x) => (x === undefined ? '-' : x.toFixed(1));
  const changed = marks.flatMap((m, i) =>
    i > 0 && layoutText(m.layout) !== layoutText(marks[i - 1].layout)
      ? [`key ${i}: ${layoutText(m.layout)}`]
      : [],
  );
  console.log(`layout changes: ${changed.join('; ') || 'none'}`);
  marks.forEach((m, i) => {
    const total = m.paintedAt - sent[i];
    if (total <= 30) return;
    console.log(
      `key ${i}: ${r(total)} ms: to page ${r(m.keyAt - sent[i])}, keydown to input ${r(m.inputAt - m.keyAt)}, to frame ${r(m.frameAt - m.inputAt)}, frame ${r(m.paintedAt - m.frameAt)}; ${layoutText(marks[i - 1]?.layout)} -> ${layoutText(m.layout)}`,
    );
    for (const e of events) {
      const from = e.gapFrom;
      const to = e.at;
      if (to >= sent[i] - 5 && from <= m.paintedAt)
        console.log(`    frame from ${r(from - sent[i])} to ${r(to - sent[i])} ms`);
    }
  });
}

async function typeAndMeasure(s, driver, xid) {
  if (process.env.BENCH_TYPING_CSS)
    await s.execute(
      `const style = document.createElement('style');
      style.textContent = arguments[0]; document.head.append(style); return null`,
      process.env.BENCH_TYPING_CSS,
    );
  await s.execute(INSTRUMENT);
  driver.xdotool('windowfocus', '--sync', xid);
  const sender = keySender(driver.xvfb.display);
  const sent = [];
  const letters = 'the quick brown fox jumps over a lazy dog ';
  try {
    for (let i = 0; i < KEYS; i += 1) {
      const ch = letters[i % letters.length];
      const before = now();
      sender.key(ch === ' ' ? 'space' : ch);
      sent.push(before);
      const wait = PACE_MS - (now() - before);
      if (wait > 0) await sleep(wait);
    }
  } finally {
    await sender.close();
  }
  // A busy machine can hold keys back for seconds; none may be lost.
  const deadline = Date.now() + 90000;
  let marks;
  for (;;) {
    marks = await s.execute('return window.__typingMarks');
    if (marks.length >= KEYS && marks.every((m) => m.paintedAt)) break;
    if (Date.now() > deadline) throw new Error(`${marks.length} of ${KEYS} keys reached the page`);
    await sleep(100);
  }
  if (marks.length !== KEYS) throw new Error(`${marks.length} keydowns for ${KEYS} keys`);
  if (TRACE) {
    const events = await s.execute('window.__typingStop = true; return window.__typingEvents');
    traceSlowKeys(marks, sent, events);
  }
  // The screen shows what was typed.
  await sleep(200);
  const boxes = await textBoxesOnScreen(s, (...a) => driver.xdotool(...a));
  const blank = blocksWithoutInk(screenshot(driver.xvfb.display), boxes);
  if (blank.length > 0) throw new Error(`not painted: ${blank.map((b) => b.text).join(' | ')}`);
  const painted = marks.map((m, i) => m.paintedAt - sent[i]);
  const arrival = marks.map((m, i) => m.keyAt - sent[i]);
  const page = marks.map((m) => m.paintedAt - m.keyAt);
  return {
    keys: KEYS,
    keyToPaintedMs: { p50: pct(painted, 50), p99: pct(painted, 99) },
    keyToPageMs: { p50: pct(arrival, 50), p99: pct(arrival, 99) },
    pageToPaintedMs: { p50: pct(page, 50), p99: pct(page, 99) },
  };
}

async function shortNote(driver) {
  const s = await driver.launch();
  try {
    await s.setScriptTimeout(20000);
    await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
    const xid = String((await s.invoke('automation_window_xid')).value);
    await click(s, '.pane.list button[title="New note"]');
    await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
    driver.xdotool('windowfocus', '--sync', xid);
    driver.xdotool('type', '--delay', 5, 'Short note');
    driver.xdotool('key', 'Return');
    await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
    return await typeAndMeasure(s, driver, xid);
  } finally {
    await s.quit().catch(() => {});
  }
}

async function bigNote(driver, name) {
  const dir = process.env.BENCH_TYPING_DIR ?? mkdtempSync(join(tmpdir(), 'vexalune-typing-bench-'));
  if (!process.env.BENCH_TYPING_DIR) {
    const filler = await driver.launch({ dataDir: dir });
    try {
      await filler.setScriptTimeout(900000);
      await filler.waitFor(
        "return document.querySelector('.pane.list .row.note.on') !== null",
        60000,
      );
      const imported = await filler.req(
        'POST',
        '/execute/async',
        {
          script: `const [count, done] = arguments;
            const benchLibrary = ${benchLibrary.toString()};
            const library = ${library.toString()};
            const longDocument = ${longDocument.toString()};
            const blocksDocument = ${blocksDocument.toString()};
            const WORDS = ${WORDS}, LONG_NOTE = ${JSON.stringify(LONG_NOTE)};
            const BLOCKS = ${BLOCKS}, BLOCKS_NOTE = ${JSON.stringify(BLOCKS_NOTE)};
            window.vexaluneShell.invoke('vx_import_library', { payload: { library: library(count) } })
              .then((r) => done(r.importedNotes), (e) => done(String(e && e.message || JSON.stringify(e))));`,
          args: [NOTES],
        },
        900000,
      );
      if (imported !== NOTES) throw new Error(`import failed: ${imported}`);
    } finally {
      await filler.quit().catch(() => {});
    }
  }
  const s = await driver.launch({ dataDir: dir });
  try {
    await s.setScriptTimeout(120000);
    await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 1", 120000);
    const opens = { long: [], blocks: [] };
    const other = name === 'long' ? 'blocks' : 'long';
    for (let i = 0; i < OPEN_RUNS; i += 1) {
      opens[other].push(await openByClick(s, other));
      opens[name].push(await openByClick(s, name));
    }
    const blocks = name === 'long' ? WORDS / 20 : BLOCKS;
    await s.waitFor(
      `return document.querySelectorAll('.pane.editor .tiptap > *').length === ${blocks}`,
      60000,
    );
    // The caret at the end of the last paragraph, as a click there leaves it.
    await s.execute(`const last = document.querySelector('.pane.editor .tiptap > p:last-child');
      last.scrollIntoView({ block: 'center' }); return null`);
    await sleep(300);
    await click(s, '.pane.editor .tiptap > p:last-child');
    const xid = String((await s.invoke('automation_window_xid')).value);
    driver.xdotool('windowfocus', '--sync', xid);
    driver.xdotool('key', 'End');
    await sleep(300);
    const open = (runs) => ({ p50: pct(runs, 50), p99: pct(runs, 99), runs: runs.length });
    return {
      openMs: { [name]: open(opens[name]), [other]: open(opens[other]) },
      ...(await typeAndMeasure(s, driver, xid)),
    };
  } finally {
    await s.quit().catch(() => {});
  }
}

const driver = await Driver.start();
const loadBefore = loadavg()[0];
let figures;
try {
  figures = { paceMs: PACE_MS };
  if (ONLY !== 'long') figures.shortNote = await shortNote(driver);
  if (ONLY === undefined || ONLY === 'long')
    figures.longNote = { words: WORDS, notes: NOTES, ...(await bigNote(driver, 'long')) };
  if (ONLY === undefined || ONLY === 'blocks')
    figures.blocksNote = { blocks: BLOCKS, notes: NOTES, ...(await bigNote(driver, 'blocks')) };
} finally {
  driver.stop();
}
figures.loadAverage = { before: loadBefore, after: loadavg()[0] };
const f = (x) => `${x.toFixed(1)} ms`;
for (const [name, run] of [
  ['short note', figures.shortNote],
  [`${WORDS}-word note, ${NOTES} notes`, figures.longNote],
  [`${BLOCKS}-block note, ${NOTES} notes`, figures.blocksNote],
]) {
  if (!run) continue;
  for (const [which, open] of Object.entries(run.openMs ?? {}))
    console.log(
      `open by a click, ${which === 'long' ? `${WORDS}-word` : `${BLOCKS}-block`} note: p50 ${f(open.p50)}   p99 ${f(open.p99)}   (${open.runs} opens)`,
    );
  console.log(
    `typing, ${name}: key to painted frame p50 ${f(run.keyToPaintedMs.p50)}   p99 ${f(run.keyToPaintedMs.p99)}   (${run.keys} keys, ${PACE_MS} ms apart)`,
  );
  console.log(
    `  of which key to page p50 ${f(run.keyToPageMs.p50)} p99 ${f(run.keyToPageMs.p99)}; page to painted p50 ${f(run.pageToPaintedMs.p50)} p99 ${f(run.pageToPaintedMs.p99)}`,
  );
}
console.log(
  `load average (1 min) ${figures.loadAverage.before.toFixed(1)} before, ${figures.loadAverage.after.toFixed(1)} after`,
);
console.log(JSON.stringify(figures));
