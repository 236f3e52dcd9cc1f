// Library window benchmark: a large library in the real application (under
// Xvfb through WebKitWebDriver) and a smaller one in Chromium with the
// in-browser store. Prints cold start to a listed library, a search keystroke
// to the updated list (p50, p99) for a rare and a common term, selecting a
// note to the editor showing it, clearing a search after an edit of the open
// note was saved, scrolling the list from top to bottom
// (frames over 50 ms), and the resident memory of the shell and the web
// process. Run by `make bench`.
/* global document, window */ // inside page.evaluate
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import {
  benchLibrary,
  build,
  editOpenNoteHelper,
  longAsync,
  ms,
  onLibrary,
  pct,
} from './bench_support.mjs';

const NATIVE_NOTES = Number(process.env.BENCH_NOTES ?? 100000);
const BROWSER_NOTES = Number(process.env.BENCH_BROWSER_NOTES ?? 10000);
const SEARCH_RUNS = Number(process.env.BENCH_SEARCH_RUNS ?? 30);
const EDIT_RUNS = Number(process.env.BENCH_EDIT_RUNS ?? 10);
// Titles are "Note <i>": "Note 12" matches about 1.1% of them, "5" about 41%.
const RARE = 'Note 12';
const COMMON = '5';

// Page-side measurements, the same in WebKit and in Chromium.
const PAGE_HELPERS = `
window.__bench = {
  nextFrame: () => new Promise((r) => requestAnimationFrame(() => r(performance.now()))),
  setSearch(text) {
    const input = document.querySelector('.searchbox input');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  // In the real application: the round trip of the latest list query through
  // the shell (store query, reply and its transfer; the page's parse excluded).
  lastListMs: null,
  watchShell() {
    const channel = window.webkit?.messageHandlers?.vexalune;
    if (!channel) return;
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (text) => {
      const listing = text.includes('"vx_list_notes"');
      const sent = performance.now();
      return post(text).then((reply) => {
        if (listing) this.lastListMs = performance.now() - sent;
        return reply;
      });
    };
  },
  // The unsearched list: its rows' box (its height counts the rows) and first row.
  listShape() {
    const box = document.querySelector('.pane.list .note-rows');
    const first = document.querySelector('.pane.list .row.note')?.getAttribute('data-note-id');
    return \`\${box?.style.height}|\${first}\`;
  },
  rememberList() {
    this.fullList = this.listShape();
  },
  // From the keystroke to the painted list that shows the answer; clearing the
  // search waits for the whole list again.
  async search(text, expectFirst) {
    const start = performance.now();
    this.lastListMs = null;
    this.setSearch(text);
    for (;;) {
      const title = document.querySelector('.list-title')?.textContent;
      const first = document.querySelector('.pane.list .row.note .name')?.textContent ?? '';
      const done =
        text === ''
          ? title !== 'Search results' && this.listShape() === this.fullList
          : title === 'Search results' && expectFirst(first);
      if (done) return { total: (await this.nextFrame()) - start, shell: this.lastListMs };
      await new Promise((r) => setTimeout(r, 0));
    }
  },
${editOpenNoteHelper(' edit ')}
  // From clearing the search to the painted whole list, the edited note first.
  async clearAfterEdit(id) {
    const start = performance.now();
    this.setSearch('');
    for (;;) {
      const title = document.querySelector('.list-title')?.textContent;
      const box = document.querySelector('.pane.list .note-rows')?.style.height;
      const first = document.querySelector('.pane.list .row.note')?.getAttribute('data-note-id');
      if (title !== 'Search results' && box === this.fullList.split('|')[0] && first === id) {
        return (await this.nextFrame()) - start;
      }
      await new Promise((r) => setTimeout(r, 0));
    }
  },
  // A selection not shown after two minutes ends the run with what the window shows.
  async select(index) {
    const rows = document.querySelectorAll('.pane.list .row.note');
    const row = rows[index];
    const title = row.querySelector('.name').textContent;
    const start = performance.now();
    row.click();
    for (;;) {
      const shown = document.querySelector('textarea.doc-title')?.value;
      if (shown === title) return (await this.nextFrame()) - start;
      if (performance.now() - start > 120000) {
        const on = document.querySelector('.pane.list .row.note.on .name')?.textContent;
        return \`stuck: clicked "\${title}", editor shows "\${shown}", list marks "\${on}"\`;
      }
      await new Promise((r) => setTimeout(r, 0));
    }
  },
  async scroll(frames) {
    const list = document.querySelector('.pane.list .scrolls');
    list.scrollTop = 0;
    await this.nextFrame();
    const step = Math.max(1, (list.scrollHeight - list.clientHeight) / frames);
    const gaps = [];
    let last = await this.nextFrame();
    while (list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
      list.scrollTop += step;
      const now = await this.nextFrame();
      gaps.push(now - last);
      last = now;
    }
    const rowsAtEnd = document.querySelectorAll('.pane.list .row.note').length;
    return { frames: gaps.length, slow: gaps.filter((g) => g > 50).length, worst: Math.max(...gaps), rowsAtEnd };
  },
};
return true;`;

const isRare = (first) => first.startsWith('Note 12');
const isCommon = (first) => first.includes('5');

// Each keystroke's time, and where the shell's round trip is known, the part
// spent in the page (parse, render, paint) apart from it.
async function searchFigures(run) {
  const figures = {};
  for (const [name, term, check] of [
    ['rare', RARE, isRare],
    ['common', COMMON, isCommon],
    ['clear', '', null],
  ]) {
    const times = [];
    const page = [];
    for (let i = 0; i < SEARCH_RUNS; i += 1) {
      if (term === '') await run(RARE, isRare);
      const r = await run(term, check);
      times.push(r.total);
      if (r.shell !== null) page.push(r.total - r.shell);
      if (term !== '') await run('', null);
    }
    figures[name] = { p50: pct(times, 50), p99: pct(times, 99) };
    if (page.length > 0) figures[name].page = { p50: pct(page, 50), p99: pct(page, 99) };
  }
  return figures;
}

function rssOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
}

// Private anonymous memory of a process (smaps_rollup), in MiB, and apart
// from it the resident part of the mapped library file.
function privateOf(pid) {
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  let libraryKb = 0;
  let inLibrary = false;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) inLibrary = line.endsWith('/vexalune.db');
    else if (inLibrary && line.startsWith('Rss:')) libraryKb += field(line, 'Rss');
  }
  return { anonymous: field(rollup, 'Anonymous') / 1024, libraryFile: libraryKb / 1024 };
}

function memoryOf(dir) {
  const procs = processesFor(dir);
  return {
    shell: procs.shell.reduce((a, p) => a + rssOf(p), 0),
    web: procs.web.reduce((a, p) => a + rssOf(p), 0),
    private: Object.fromEntries(
      Object.entries(procs).map(([kind, pids]) => [kind, pids.map(privateOf)]),
    ),
  };
}

function processesFor(dataDir) {
  const found = { shell: [], web: [], network: [] };
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8');
      const name = readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
      if (!env.includes(`VEXALUNE_DATA_DIR=${dataDir}`)) continue;
      if (name === 'vexalune') found.shell.push(Number(entry));
      else if (name.startsWith('WebKitWebProces')) found.web.push(Number(entry));
      else if (name.startsWith('WebKitNetworkPr')) found.network.push(Number(entry));
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

async function nativeRun() {
  // BENCH_NATIVE_DIR reuses a library filled by an earlier run.
  const reuse = process.env.BENCH_NATIVE_DIR;
  const dir = reuse ?? mkdtempSync(join(tmpdir(), `vexalune-library-bench-${NATIVE_NOTES}-`));
  const driver = await Driver.start();
  try {
    const helper = join(build, 'bench', 'shell_bench');
    if (reuse) {
      // already filled
    } else if (existsSync(helper)) {
      execFileSync(helper, ['fill', dir, String(NATIVE_NOTES)], {
        stdio: ['ignore', 'ignore', 'inherit'],
      });
    } else {
      // Without the store benchmark's helper the library goes in through the store's import.
      await onLibrary(driver, dir, async (filler) => {
        await filler.waitFor(
          "return document.querySelector('.pane.list .row.note.on') !== null",
          60000,
        );
        const report = await longAsync(
          filler,
          `const [count, done] = arguments;
           const benchLibrary = ${benchLibrary.toString()};
           window.vexaluneShell
             .invoke('vx_import_library', { payload: { library: benchLibrary(count) } })
             .then((r) => done(r.importedNotes), (e) => done(String(e && e.message || JSON.stringify(e))));`,
          NATIVE_NOTES,
        );
        if (report !== NATIVE_NOTES) throw new Error(`import failed: ${report}`);
      });
    }
    const start = performance.now();
    return await onLibrary(driver, dir, async (s) => {
      await s.waitFor(
        "return document.querySelectorAll('.pane.list .row.note').length > 0",
        120000,
      );
      const coldMs = performance.now() - start;
      await s.waitFor("return document.querySelector('textarea.doc-title') !== null", 60000);
      // With the library listed and nothing asked of it yet.
      const listedMemory = memoryOf(dir).private;
      await s.execute(`${PAGE_HELPERS.replace(/return true;$/, '')}
        window.__bench.watchShell();
        window.__bench.rememberList();
        return true;`);
      const run = (term, check) =>
        longAsync(
          s,
          `const [term, kind, done] = arguments;
           const check = kind === 'rare' ? (f) => f.startsWith('Note 12') : (f) => f.includes('5');
           window.__bench.search(term, check).then(done);`,
          term,
          check === isRare ? 'rare' : 'common',
        );
      const search = await searchFigures(run);
      console.log(`  (native) cold start ${ms(coldMs)}; search ${JSON.stringify(search)}`);
      // A search, an edit of the open note saved, then the search cleared.
      const afterEdit = [];
      for (let i = 0; i < EDIT_RUNS; i += 1) {
        await run(RARE, isRare);
        const id = await longAsync(
          s,
          'const [i, done] = arguments; window.__bench.editOpenNote(i).then(done);',
          i,
        );
        afterEdit.push(
          await longAsync(
            s,
            'const [id, done] = arguments; window.__bench.clearAfterEdit(id).then(done);',
            id,
          ),
        );
      }
      search.clearAfterEdit = { p50: pct(afterEdit, 50), p99: pct(afterEdit, 99) };
      const selects = [];
      for (let i = 0; i < 20; i += 1) {
        const took = await longAsync(
          s,
          'const [i, done] = arguments; window.__bench.select(i).then(done);',
          (i % 8) + 1,
        );
        if (typeof took !== 'number') throw new Error(`select ${i}: ${took}`);
        selects.push(took);
      }
      const scroll = await longAsync(
        s,
        'const done = arguments[0]; window.__bench.scroll(1000).then(done);',
      );
      const memory = memoryOf(dir);
      memory.listed = listedMemory;
      return {
        coldMs,
        search,
        select: { p50: pct(selects, 50), p99: pct(selects, 99) },
        scroll,
        memory,
      };
    });
  } finally {
    driver.stop();
  }
}

async function serve(dir) {
  const { createServer } = await import('node:http');
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.map': 'application/json',
  };
  const server = createServer((req, res) => {
    const path = join(
      dir,
      decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html',
    );
    if (!path.startsWith(dir) || !existsSync(path)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'content-type': types[path.slice(path.lastIndexOf('.'))] ?? 'application/octet-stream',
    });
    res.end(readFileSync(path));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

async function browserRun() {
  const { chromium } = await import('playwright-core');
  const server = await serve(resolve('dist'));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(`${server.origin}/index.html`);
    await page.locator('.pane.list .row.note').first().waitFor();
    // The library goes in through the store's own import.
    await page.locator('aside.pane.sidebar .foot button[title="Settings"]').click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Import library (JSON)…' }).click();
    await (
      await chooser
    ).setFiles({
      name: 'bench.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(benchLibrary(BROWSER_NOTES))),
    });
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.waitForFunction(
      (n) => Number(document.querySelector('.row.smart .count')?.textContent) >= n,
      BROWSER_NOTES,
      { timeout: 600000 },
    );
    const start = performance.now();
    await page.reload();
    await page.locator('.pane.list .row.note').first().waitFor({ timeout: 120000 });
    const coldMs = performance.now() - start;
    await page.evaluate(`(() => {${PAGE_HELPERS}})()`);
    await page.evaluate(() => window.__bench.rememberList());
    const run = (term, check) =>
      page.evaluate(
        ([t, kind]) =>
          window.__bench.search(
            t,
            kind === 'rare' ? (f) => f.startsWith('Note 12') : (f) => f.includes('5'),
          ),
        [term, check === isRare ? 'rare' : 'common'],
      );
    const search = await searchFigures(run);
    const scroll = await page.evaluate(() => window.__bench.scroll(1000));
    return { coldMs, search, scroll };
  } finally {
    await browser.close();
    server.close();
  }
}

function printSearch(search) {
  for (const [name, what] of [
    ['rare', `"${RARE}" (about 1%)`],
    ['common', `"${COMMON}" (about 41%)`],
    ['clear', 'cleared, back to the whole list'],
  ]) {
    const f = search[name];
    const page = f.page
      ? `; in the page apart from the shell: p50 ${ms(f.page.p50)}, p99 ${ms(f.page.p99)}`
      : '';
    console.log(
      `  search keystroke to updated list, ${what}: p50 ${ms(f.p50)}, p99 ${ms(f.p99)}${page}`,
    );
  }
  if (search.clearAfterEdit) {
    const f = search.clearAfterEdit;
    console.log(
      `  search cleared after an edit of the open note was saved, to the whole list: p50 ${ms(f.p50)}, p99 ${ms(f.p99)}`,
    );
  }
}

// BENCH_PART=native or browser runs one half only.
const part = process.env.BENCH_PART ?? 'both';
const figures = {};
if (part !== 'browser') {
  const native = await nativeRun();
  figures.native = native;
  console.log(`library window, real application, ${NATIVE_NOTES} notes:`);
  console.log(
    `  cold start to a listed library ${ms(native.coldMs)} (WebDriver session start included)`,
  );
  printSearch(native.search);
  console.log(
    `  select a note to the editor showing it: p50 ${ms(native.select.p50)}, p99 ${ms(native.select.p99)}`,
  );
  console.log(
    `  scroll top to bottom: ${native.scroll.frames} frames, ${native.scroll.slow} over 50 ms, worst ${ms(native.scroll.worst)}, ${native.scroll.rowsAtEnd} rows in the DOM`,
  );
  console.log(
    `  resident memory: shell ${native.memory.shell.toFixed(0)} MiB, web process ${native.memory.web.toFixed(0)} MiB`,
  );
  const privateLine = (priv) => {
    const each = Object.entries(priv)
      .flatMap(([kind, list]) =>
        list.map(
          (m) =>
            `${kind} ${m.anonymous.toFixed(0)} MiB` +
            (m.libraryFile > 0
              ? ` (+ ${m.libraryFile.toFixed(0)} MiB of the mapped library file)`
              : ''),
        ),
      )
      .join(', ');
    const total = Object.values(priv)
      .flat()
      .reduce((a, m) => a + m.anonymous, 0);
    return `${each}; all ${total.toFixed(0)} MiB`;
  };
  console.log(
    `  private anonymous memory (smaps_rollup), the library listed: ${privateLine(native.memory.listed)}`,
  );
  console.log(
    `    after the searches, edits, selections and scrolling: ${privateLine(native.memory.private)}`,
  );
}
if (part !== 'native') {
  const web = await browserRun();
  figures.browser = web;
  console.log(`library window, Chromium with the in-browser store, ${BROWSER_NOTES} notes:`);
  console.log(`  start to a listed library (reload) ${ms(web.coldMs)}`);
  printSearch(web.search);
  console.log(
    `  scroll top to bottom: ${web.scroll.frames} frames, ${web.scroll.slow} over 50 ms, worst ${ms(web.scroll.worst)}, ${web.scroll.rowsAtEnd} rows in the DOM`,
  );
}
console.log(JSON.stringify(figures));
