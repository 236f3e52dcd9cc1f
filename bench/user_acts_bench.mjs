// The library window as a user meets it, in the real application under Xvfb
// (through WebKitWebDriver) on a library of BENCH_NOTES notes (100 000),
// copied afresh for each of BENCH_STARTS starts (5). Each figure runs from the
// user's act to the end of the frame that shows its whole answer:
//
// - start: from the launcher's clock just before the process is started to
//   the first note rows painted (the page's own mark), with the page's
//   navigation start beside it;
// - a search put in the field in one input event (a paste, Ctrl+V through
//   X), a rare term (about 1 % of the notes) and a common one (40 %), from
//   the whole list; the common search cleared (BackSpace over the selected
//   text) back to the whole list;
// - the same terms typed through X at 60 ms and at 150 ms a key, from the
//   last key to the final list;
// - the list's scroll bar dragged through X from top to bottom: the longest
//   run of frames in which no row was inside the list's view;
// - a row clicked to the editor showing its note; the palette opened with
//   Ctrl+K to its rows shown; "Open in new window" clicked in a row's menu to
//   the note shown in the new window's editor;
// - the private memory of every process of the application after all that.
//
// A list is whole when its row count and first row are those the store
// answers for the interface's query (read from the store before the act). A
// frame's end is when a task queued from its animation frame callbacks runs.
// BENCH_RUNS (20) runs of each act are spread over the starts. Every key
// goes through one xdotool reading its commands from a pipe. Prints p50 and
// p99 of each act with the load average, then the figures as JSON.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import { sleep, switchToLabel } from '../native/shell/tests/e2e/app-session.mjs';
import { benchLibrary, pct } from './bench_support.mjs';

const NOTES = Number(process.env.BENCH_NOTES ?? 100000);
const STARTS = Number(process.env.BENCH_STARTS ?? 5);
const RUNS = Number(process.env.BENCH_RUNS ?? 20);
const PER_START = Math.max(1, Math.ceil(RUNS / STARTS));
// Titles are "Note <i>"; "Note 12" is in about 1.1 % of them, "harbour" in
// the text of 40 % (the filler's common word).
const RARE = 'Note 12';
const COMMON = 'harbour';
const PACES = [60, 150];
const WINDOW_LABEL = 'main';

const clock = () => performance.timeOrigin + performance.now();

// In the page: watchers that resolve with the clock at the end of the frame
// that shows what they wait for.
const PAGE = `
window.__acts = {
  clock: () => performance.timeOrigin + performance.now(),
  painted() {
    return new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(this.clock()), 0)));
  },
  rowHeight() {
    const row = document.querySelector('.pane.list .row.note');
    if (!row) return 0;
    return row.offsetHeight + (parseFloat(getComputedStyle(row).marginBottom) || 0);
  },
  // The list as shown: its title, row count and first row.
  list(rowHeight) {
    const box = document.querySelector('.pane.list .note-rows');
    const first = document.querySelector('.pane.list .row.note')?.getAttribute('data-note-id') ?? null;
    const count = box ? Math.round(parseFloat(box.style.height) / rowHeight) : 0;
    return { title: document.querySelector('.list-title')?.textContent, count, first };
  },
  // Checked at each change of the window's DOM, and once now.
  until(check, timeoutMs) {
    return new Promise((resolve) => {
      let done = false;
      const finish = (value) => {
        if (done) return;
        done = true;
        observer.disconnect();
        clearTimeout(timer);
        resolve(value);
      };
      const test = () => {
        if (!done && check()) this.painted().then((at) => finish({ at }));
      };
      const observer = new MutationObserver(test);
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      const timer = setTimeout(() => finish({ timeout: true }), timeoutMs);
      test();
    });
  },
  untilList(expected, rowHeight, timeoutMs) {
    const search = expected.search !== '';
    return this.until(() => {
      const l = this.list(rowHeight);
      return (l.title === 'Search results') === search && l.count === expected.count && l.first === expected.first;
    }, timeoutMs);
  },
  // The rows of the list's view in each animation frame while a drag runs.
  watchFrames() {
    const scroller = document.querySelector('.pane.list .scrolls');
    const frames = [];
    this.frames = frames;
    this.stopFrames = false;
    const step = () => {
      const view = scroller.getBoundingClientRect();
      let shown = 0;
      for (const row of scroller.querySelectorAll('.row.note')) {
        const r = row.getBoundingClientRect();
        if (r.bottom > view.top && r.top < view.bottom) shown += 1;
      }
      frames.push({ top: scroller.scrollTop, shown });
      if (!this.stopFrames) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  },
};
return true;`;

// The store's answer to the interface's query: its count and first row, read
// from a reply of columns (its header and first id only).
const STORE_ANSWER = `
const [search, done] = arguments;
const query = { scope: { kind: 'all' }, searchScope: 'current', sort: { key: 'updatedAt', direction: 'desc' } };
if (search !== '') query.search = search;
window.vexaluneShell.invoke('vx_list_notes', { payload: { query }, reply: 'summary-columns' }).then((reply) => {
  const [count] = new Uint32Array(reply, 8, 1);
  const wordsAt = 24 + 5 * count * 8;
  const words = new Uint32Array(reply, wordsAt, 4 * count);
  const textAt = wordsAt + (4 * count + new Uint32Array(reply, 12, 1)[0]) * 4;
  const first = count === 0 ? null : new TextDecoder().decode(new Uint8Array(reply, textAt, words[count]));
  done({ search, count, first });
}, (e) => done({ error: String(e && e.message || JSON.stringify(e)) }));`;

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
    send(line) {
      if (failure) throw failure;
      child.stdin.write(`${line}\n`);
    },
    async close() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.stdin.end();
        await ended;
      }
    },
  };
}

// What xdotool calls the key that types `ch`.
const keyName = (ch) => (ch === ' ' ? 'space' : ch);

function setClipboard(display, text) {
  execFileSync('xclip', ['-selection', 'clipboard', '-i'], {
    input: text,
    env: { ...process.env, DISPLAY: display },
    stdio: ['pipe', 'ignore', 'inherit'],
  });
}

function privateMiB(dataDir) {
  let total = 0;
  const each = {};
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8');
      if (!env.includes(`VEXALUNE_DATA_DIR=${dataDir}\0`)) continue;
      const name = readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
      const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      const field = (n) => Number(new RegExp(`^${n}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
      // Private memory: what this process alone holds, dirty or clean.
      const mib = (field('Private_Clean') + field('Private_Dirty')) / 1024;
      total += mib;
      each[name] = (each[name] ?? 0) + mib;
    } catch {
      // gone, or not ours
    }
  }
  return { total, each };
}

// The bench library of `count` notes, 40 % of them with `word` in their text.
function wordLibrary(count, word) {
  const library = benchLibrary(count);
  library.notes.forEach((note, i) => {
    if (i % 5 >= 2) return;
    const text = `${note.plainText} by the ${word}`;
    note.plainText = text;
    note.content = {
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
    };
  });
  return library;
}

// The library every start copies, filled once through the store's import.
async function baseLibrary(driver) {
  const reuse = process.env.BENCH_NATIVE_DIR;
  if (reuse) return reuse;
  const dir = mkdtempSync(join(tmpdir(), `vexalune-acts-base-${NOTES}-`));
  const filler = await driver.launch({ dataDir: dir });
  try {
    await filler.setScriptTimeout(900000);
    await filler.waitFor(
      "return document.querySelector('.pane.list .row.note.on') !== null",
      120000,
    );
    const imported = await filler.req(
      'POST',
      '/execute/async',
      {
        script: `const [count, word, done] = arguments;
          const benchLibrary = ${benchLibrary.toString()};
          const wordLibrary = ${wordLibrary.toString()};
          window.vexaluneShell.invoke('vx_import_library', { payload: { library: wordLibrary(count, word) } })
            .then((r) => done(r.importedNotes), (e) => done(String(e && e.message || JSON.stringify(e))));`,
        args: [NOTES, COMMON],
      },
      900000,
    );
    if (imported !== NOTES) throw new Error(`import failed: ${imported}`);
  } finally {
    await filler.quit().catch(() => {});
    await filler.endApplication().catch(() => {});
  }
  return dir;
}

// Where a box of the page (its client coordinates) is on the X screen: the
// page fills the bottom of its window, under the menu bar.
async function screenPoint(s, driver, xid, css, at = { x: 0.5, y: 0.5 }) {
  const g = Object.fromEntries(
    driver
      .xdotool('getwindowgeometry', '--shell', xid)
      .trim()
      .split('\n')
      .map((l) => l.split('=')),
  );
  const box = await s.execute(
    `const el = typeof arguments[0] === 'string' ? document.querySelector(arguments[0]) : null;
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height, iw: innerWidth, ih: innerHeight };`,
    css,
  );
  if (!box) throw new Error(`nothing on the page matches ${css}`);
  const dx = Number(g.X) + Number(g.WIDTH) - box.iw;
  const dy = Number(g.Y) + Number(g.HEIGHT) - box.ih;
  return {
    x: Math.round(dx + box.x + box.width * at.x),
    y: Math.round(dy + box.y + box.height * at.y),
    box: { ...box, x: box.x + dx, y: box.y + dy },
  };
}

const longAsync = (s, script, ...args) => s.req('POST', '/execute/async', { script, args }, 300000);

async function start(driver, base) {
  const dir = mkdtempSync(join(tmpdir(), 'vexalune-acts-'));
  cpSync(base, dir, { recursive: true });
  const startFile = join(mkdtempSync(join(tmpdir(), 'vexalune-acts-start-')), 'start');
  const s = await driver.launch({ dataDir: dir, extraArgs: [`--vx-start-file=${startFile}`] });
  await s.setScriptTimeout(300000);
  const page = await longAsync(
    s,
    `const done = arguments[0];
     const poll = () => {
       const mark = performance.getEntriesByName('vexalune:note-rows-painted')[0];
       if (mark) done({ origin: performance.timeOrigin, painted: mark.startTime });
       else setTimeout(poll, 10);
     };
     poll();`,
  );
  const launched = Number(readFileSync(startFile, 'utf8'));
  return {
    s,
    dir,
    startMs: page.origin + page.painted - launched,
    navigationMs: page.origin - launched,
  };
}

async function stopApp(s, dir) {
  await s.quit().catch(() => {});
  await s.endApplication().catch(() => {});
  rmSync(dir, { recursive: true, force: true });
}

const figures = {
  start: [],
  navigation: [],
  pasteRare: [],
  pasteCommon: [],
  clearCommon: [],
  select: [],
  palette: [],
  noteWindow: [],
  dragBlankFrames: [],
  memory: [],
};
for (const pace of PACES) {
  figures[`typedRare${pace}`] = [];
  figures[`typedCommon${pace}`] = [];
}

async function acts(driver, s, dir) {
  const display = driver.xvfb.display;
  await s.execute(PAGE);
  const xid = String((await s.invoke('automation_window_xid')).value);
  driver.xdotool('windowfocus', '--sync', xid);
  const rowHeight = await s.execute('return window.__acts.rowHeight()');
  const answer = {};
  for (const term of ['', RARE, COMMON]) {
    const a = await longAsync(s, STORE_ANSWER, term);
    if (a.error) throw new Error(a.error);
    answer[term] = a;
  }
  const sender = keySender(display);
  // Waits in the page for the list of `expected`; answers the clock at its painted frame.
  const painted = async (expected, what) => {
    const r = await longAsync(
      s,
      'const [e, h, done] = arguments; window.__acts.untilList(e, h, 120000).then(done);',
      expected,
      rowHeight,
    );
    if (r.timeout) {
      const shown = await s.execute('return window.__acts.list(arguments[0])', rowHeight);
      throw new Error(
        `${what}: the list never showed ${JSON.stringify(expected)}; it shows ${JSON.stringify(shown)}`,
      );
    }
    return r.at;
  };
  const focusSearch = async () => {
    const p = await screenPoint(s, driver, xid, '.searchbox input');
    driver.xdotool('mousemove', p.x, p.y, 'click', 1);
    await s.waitFor("return document.activeElement?.matches('.searchbox input')", 10000);
  };
  // Back to the whole list, not timed.
  const clearSearch = async () => {
    const empty = await s.execute("return document.querySelector('.searchbox input').value === ''");
    if (!empty) {
      sender.send('key --delay 0 ctrl+a');
      sender.send('key --delay 0 BackSpace');
    }
    await painted(answer[''], 'cleared');
  };
  try {
    for (let run = 0; run < PER_START; run += 1) {
      await focusSearch();
      for (const [term, name] of [
        [RARE, 'pasteRare'],
        [COMMON, 'pasteCommon'],
      ]) {
        await clearSearch();
        setClipboard(display, term);
        await sleep(100);
        const sent = clock();
        sender.send('key --delay 0 ctrl+v');
        figures[name].push((await painted(answer[term], name)) - sent);
        if (term === COMMON) {
          sender.send('key --delay 0 ctrl+a');
          await sleep(100);
          const cleared = clock();
          sender.send('key --delay 0 BackSpace');
          figures.clearCommon.push((await painted(answer[''], 'clearCommon')) - cleared);
        }
      }
      for (const pace of PACES) {
        for (const [term, name] of [
          [RARE, `typedRare${pace}`],
          [COMMON, `typedCommon${pace}`],
        ]) {
          await clearSearch();
          let last = 0;
          for (const ch of term) {
            const before = clock();
            sender.send(`key --delay 0 ${keyName(ch)}`);
            last = before;
            const wait = pace - (clock() - before);
            if (wait > 0) await sleep(wait);
          }
          figures[name].push((await painted(answer[term], name)) - last);
        }
      }
      await clearSearch();
      // A row clicked (not the selected one) to the editor showing its title.
      const place = 2 + run;
      const title = await s.execute(
        `return document.querySelectorAll('.pane.list .row.note')[arguments[0]].querySelector('.name').textContent`,
        place,
      );
      const rowAt = await screenPoint(
        s,
        driver,
        xid,
        `.pane.list .row.note:nth-child(${place + 1})`,
        { x: 0.5, y: 0.3 },
      );
      const watchSelect = longAsync(
        s,
        `const [t, done] = arguments;
         window.__acts.until(() => document.querySelector('textarea.doc-title')?.value === t, 60000).then(done);`,
        title,
      );
      await sleep(50);
      const clicked = clock();
      driver.xdotool('mousemove', rowAt.x, rowAt.y, 'click', 1);
      const selected = await watchSelect;
      if (selected.timeout) throw new Error(`selecting "${title}" never showed it`);
      figures.select.push(selected.at - clicked);
      // The palette: Ctrl+K to its note rows shown; Escape closes it.
      const watchPalette = longAsync(
        s,
        `const done = arguments[0];
         window.__acts.until(() => document.querySelectorAll('[data-palette-index]').length > 1, 60000).then(done);`,
      );
      await sleep(50);
      const pressed = clock();
      sender.send('key --delay 0 ctrl+k');
      const opened = await watchPalette;
      if (opened.timeout) throw new Error('the palette never showed its rows');
      figures.palette.push(opened.at - pressed);
      sender.send('key --delay 0 Escape');
      await s.waitFor(
        "return document.querySelectorAll('[data-palette-index]').length === 0",
        10000,
      );
      await noteWindow(driver, s, xid, run);
    }
    if (figures.dragBlankFrames.length < STARTS)
      figures.dragBlankFrames.push(await drag(driver, s, xid));
  } finally {
    await sender.close();
  }
  figures.memory.push(privateMiB(dir));
}

// A row's menu, "Open in new window" clicked, to the note's title and first
// line in the new window's editor; the window is closed again.
async function noteWindow(driver, s, xid, run) {
  const place = 1 + run;
  const row = await screenPoint(s, driver, xid, `.pane.list .row.note:nth-child(${place + 1})`, {
    x: 0.5,
    y: 0.3,
  });
  const [id, title] = await s.execute(
    `const row = document.querySelectorAll('.pane.list .row.note')[arguments[0]];
     return [row.getAttribute('data-note-id'), row.querySelector('.name').textContent];`,
    place,
  );
  driver.xdotool('mousemove', row.x, row.y, 'click', 3);
  await s.waitFor(
    `return [...document.querySelectorAll('.context-menu button')].some((b) => b.textContent === 'Open in new window')`,
    10000,
  );
  const item = await s.execute(
    `const b = [...document.querySelectorAll('.context-menu button')].find((b) => b.textContent === 'Open in new window');
     b.setAttribute('data-bench-item', '1'); return true;`,
  );
  if (!item) throw new Error('no "Open in new window" item');
  const at = await screenPoint(s, driver, xid, '[data-bench-item]');
  const clicked = clock();
  driver.xdotool('mousemove', at.x, at.y, 'click', 1);
  const label = `note-${id.replace(/[^A-Za-z0-9]/g, '')}`;
  await switchToLabel(s, label, 60000);
  const shown = await longAsync(
    s,
    `const [t, done] = arguments;
     const clock = () => performance.timeOrigin + performance.now();
     const check = () => document.querySelector('textarea.doc-title')?.value === t &&
       (document.querySelector('.pane.editor .tiptap > *')?.textContent ?? '') !== '';
     const wait = () => {
       if (check()) requestAnimationFrame(() => setTimeout(() => done(clock()), 0));
       else setTimeout(wait, 2);
     };
     wait();`,
    title,
  );
  figures.noteWindow.push(shown - clicked);
  const noteXid = String((await s.invoke('automation_window_xid')).value);
  driver.xdotool('windowfocus', '--sync', noteXid);
  driver.xdotool('key', '--clearmodifiers', 'ctrl+w');
  const deadline = Date.now() + 20000;
  while ((await s.windowHandles()).length !== 1) {
    if (Date.now() > deadline) throw new Error('the note window stayed open');
    await sleep(50);
  }
  await switchToLabel(s, WINDOW_LABEL);
  driver.xdotool('windowfocus', '--sync', xid);
}

// The scroll bar dragged from top to bottom through X in 2 s; answers the
// longest run of frames with no row in the list's view.
async function drag(driver, s, xid) {
  const list = await screenPoint(s, driver, xid, '.pane.list .scrolls', { x: 1, y: 0 });
  // The overlay scroll bar sits a few pixels inside the box's right edge.
  const x = list.x - 9;
  const y0 = list.box.y + 6;
  const y1 = list.box.y + list.box.height - 2;
  await s.execute('window.__acts.watchFrames(); return true');
  driver.xdotool('mousemove', x, y0);
  await sleep(200);
  driver.xdotool('mousedown', 1);
  const steps = 60;
  for (let i = 1; i <= steps; i += 1) {
    driver.xdotool('mousemove', x, Math.round(y0 + ((y1 - y0) * i) / steps));
    await sleep(33);
  }
  await sleep(300);
  driver.xdotool('mouseup', 1);
  await sleep(200);
  const frames = await s.execute('window.__acts.stopFrames = true; return window.__acts.frames');
  let run = 0;
  let longest = 0;
  for (const f of frames) {
    run = f.shown === 0 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  const moved = frames.length > 0 ? Math.max(...frames.map((f) => f.top)) - frames[0].top : 0;
  // Back to the top for the next act.
  await s.execute("document.querySelector('.pane.list .scrolls').scrollTop = 0; return true");
  return { longest, frames: frames.length, moved };
}

const driver = await Driver.start();
const loads = [loadavg()[0]];
try {
  const base = await baseLibrary(driver);
  for (let i = 0; i < STARTS; i += 1) {
    const { s, dir, startMs, navigationMs } = await start(driver, base);
    try {
      figures.start.push(startMs);
      figures.navigation.push(navigationMs);
      await acts(driver, s, dir);
    } finally {
      await stopApp(s, dir);
    }
    loads.push(loadavg()[0]);
    console.error(`start ${i + 1} of ${STARTS} done (load ${loadavg()[0].toFixed(1)})`);
  }
} finally {
  driver.stop();
}

const summary = {};
for (const [name, values] of Object.entries(figures)) {
  if (values.length === 0) continue;
  if (name === 'memory') {
    summary.memory = values;
    continue;
  }
  if (name === 'dragBlankFrames') {
    summary.dragBlankFrames = values;
    continue;
  }
  summary[name] = { p50: pct(values, 50), p99: pct(values, 99), runs: values.length };
}
summary.loadAverage = loads;
const f = (x) => `${x.toFixed(0)} ms`;
const lines = [
  ['start of the process to the first note rows painted', 'start'],
  ['  of which to the page navigation start', 'navigation'],
  [`"${RARE}" pasted into the search field to its list painted`, 'pasteRare'],
  [`"${COMMON}" pasted to its list painted`, 'pasteCommon'],
  [`"${COMMON}" cleared to the whole list painted`, 'clearCommon'],
  ...PACES.flatMap((p) => [
    [`"${RARE}" typed at ${p} ms a key, last key to list painted`, `typedRare${p}`],
    [`"${COMMON}" typed at ${p} ms a key, last key to list painted`, `typedCommon${p}`],
  ]),
  ['a row clicked to the editor showing it', 'select'],
  ['Ctrl+K to the palette rows shown', 'palette'],
  ['"Open in new window" clicked to the note in its editor', 'noteWindow'],
];
console.log(`the library window as a user meets it, ${NOTES} notes, ${STARTS} starts:`);
for (const [what, key] of lines) {
  const v = summary[key];
  if (v) console.log(`  ${what}: p50 ${f(v.p50)}, p99 ${f(v.p99)} (${v.runs} runs)`);
}
for (const d of summary.dragBlankFrames ?? []) {
  console.log(
    d.moved > 0
      ? `  scroll bar dragged top to bottom: longest run without rows ${d.longest} frames of ${d.frames} (${d.moved} px)`
      : '  scroll bar drag: the list did not move (the overlay scroll bar was not caught)',
  );
}
for (const m of summary.memory) {
  const each = Object.entries(m.each)
    .map(([k, v]) => `${k} ${v.toFixed(0)}`)
    .join(', ');
  console.log(`  private memory after the acts: ${m.total.toFixed(0)} MiB (${each})`);
}
console.log(
  `  load average (1 min) at each start's end: ${loads.map((l) => l.toFixed(1)).join(', ')}`,
);
console.log(JSON.stringify(summary));
