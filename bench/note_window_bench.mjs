// Note window benchmark in the real application (under Xvfb through
// WebKitWebDriver): from a note window's open request to its editor shown,
// and from Ctrl+W with an unsaved edit to the window gone (the edit saved
// first). Prints p50 and p90 of BENCH_NOTE_WINDOW_RUNS runs (20), the open
// also split into the shell's part and the page's, then the same figures as
// JSON. Run by `make bench`. By default each open follows the previous
// window's close at once, so it queues behind the library window's refresh
// that the close sets off; BENCH_NOTE_WINDOW_SETTLED=1 first waits for a
// store round trip from the library window, so the open finds the store idle.
import { execFileSync } from 'node:child_process';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import {
  ok,
  readDatabase,
  switchToLabel,
  type,
  waitForList,
} from '../native/shell/tests/e2e/app-session.mjs';
import { pct } from './bench_support.mjs';

const RUNS = Number(process.env.BENCH_NOTE_WINDOW_RUNS ?? 20);
// BENCH_NATIVE_DIR opens a library filled by another benchmark (its seed notes kept).
const DATA_DIR = process.env.BENCH_NATIVE_DIR;
const SETTLED = process.env.BENCH_NOTE_WINDOW_SETTLED === '1';
const NOTE = 'seed-note-2';
const LABEL = 'note-seednote2';
const READY_MARK = 'vexalune:note-editor-ready';

async function handleCount(s) {
  return (await s.windowHandles()).length;
}

const driver = await Driver.start();
const xdotool = (...args) =>
  execFileSync('xdotool', args.map(String), {
    encoding: 'utf8',
    env: { ...process.env, DISPLAY: driver.xvfb.display },
  });
const open = [];
// The shell's part (request to the page's start) and the page's (start to editor).
const shellPart = [];
const pagePart = [];
// Page start to the window's first paint with content: how long it shows blank.
const firstPaint = [];
const close = [];
let session;
try {
  session = await driver.launch(DATA_DIR ? { dataDir: DATA_DIR } : undefined);
  const s = session;
  await s.setScriptTimeout(20000);
  if (DATA_DIR) {
    await s.waitFor(
      "return document.querySelectorAll('.pane.list .row.note.on').length > 0",
      300000,
    );
  } else {
    await waitForList(s);
  }
  for (let run = 0; run < RUNS; run += 1) {
    await switchToLabel(s, 'main');
    // Store commands run in arrival order: this one returns once the refresh is done.
    if (SETTLED) await ok(s.invoke('vx_change_count'));
    // The request's time on the page's clock, just before the call goes out.
    const requestedAt = await s.executeAsync(
      `const done = arguments[1];
       const at = performance.timeOrigin + performance.now();
       window.vexaluneShell.invoke('vx_open_note_window', { payload: { noteId: arguments[0] } })
         .then(() => done(at), (e) => done({ error: e }));`,
      NOTE,
    );
    if (typeof requestedAt !== 'number') throw new Error(JSON.stringify(requestedAt));
    await switchToLabel(s, LABEL, 20000);
    const readyAt = await s.executeAsync(
      `const done = arguments[1];
       const poll = () => {
         const mark = performance.getEntriesByName(arguments[0])[0];
         const paint = performance.getEntriesByName('first-contentful-paint')[0];
         if (mark) done([performance.timeOrigin, mark.startTime, paint ? paint.startTime : null]);
         else setTimeout(poll, 5);
       };
       poll();`,
      READY_MARK,
    );
    const [pageStart, readyOnPage, paintedOnPage] = readyAt;
    if (paintedOnPage !== null) firstPaint.push(paintedOnPage);
    open.push(pageStart + readyOnPage - requestedAt);
    shellPart.push(pageStart - requestedAt);
    pagePart.push(readyOnPage);

    // An edit still inside its 400 ms, then the real accelerator.
    await type(s, 'textarea.doc-title', ` ${run}`);
    const xid = String(await ok(s.invoke('automation_window_xid')));
    xdotool('windowfocus', '--sync', xid);
    const pressed = performance.now();
    xdotool('key', '--clearmodifiers', 'ctrl+w');
    while ((await handleCount(s)) !== 1) {
      if (performance.now() - pressed > 20000) throw new Error('the note window stayed open');
    }
    close.push(performance.now() - pressed);
  }
  const stored = readDatabase(s.dataDir, `SELECT title FROM notes WHERE id = '${NOTE}'`)[0][0];
  if (!stored.endsWith(` ${RUNS - 1}`)) throw new Error(`the last edit was lost: ${stored}`);
} finally {
  await session?.quit().catch(() => {});
  driver.stop();
}

const figures = {
  runs: RUNS,
  settled: SETTLED,
  openToEditorReadyMs: { p50: pct(open, 50), p90: pct(open, 90) },
  openToPageStartMs: { p50: pct(shellPart, 50), p90: pct(shellPart, 90) },
  pageStartToEditorReadyMs: { p50: pct(pagePart, 50), p90: pct(pagePart, 90) },
  pageStartToFirstPaintMs: firstPaint.length
    ? { p50: pct(firstPaint, 50), p90: pct(firstPaint, 90) }
    : null,
  ctrlWToWindowGoneMs: { p50: pct(close, 50), p90: pct(close, 90) },
};
const f = (x) => `${x.toFixed(1)} ms`;
console.log(
  `note window open request to editor ready${SETTLED ? ' (store idle first)' : ''}   p50 ${f(figures.openToEditorReadyMs.p50)}   p90 ${f(figures.openToEditorReadyMs.p90)}   (${RUNS} runs)`,
);
for (const [name, key] of [
  ['  of which request to page start', 'openToPageStartMs'],
  ['  of which page start to editor  ', 'pageStartToEditorReadyMs'],
]) {
  console.log(`${name}         p50 ${f(figures[key].p50)}   p90 ${f(figures[key].p90)}`);
}
const painted = figures.pageStartToFirstPaintMs;
console.log(
  painted
    ? `  page start to first contentful paint     p50 ${f(painted.p50)}   p90 ${f(painted.p90)}`
    : '  page start to first contentful paint     (the web view reports no paint timing)',
);
console.log(
  `Ctrl+W with a pending edit to window gone  p50 ${f(figures.ctrlWToWindowGoneMs.p50)}   p90 ${f(figures.ctrlWToWindowGoneMs.p90)}   (${RUNS} runs)`,
);
console.log(JSON.stringify(figures));
