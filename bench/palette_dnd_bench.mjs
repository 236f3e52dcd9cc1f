// Command palette and drag benchmark in the real application (under Xvfb
// through WebKitWebDriver), with a library of 100 000 notes: the palette's
// first opening and its later ones (the library unchanged) to their painted
// rows, an opening after an edit of the open note was saved to the edited
// note's row (its new title typed at once), a keystroke in the palette to its painted results (p50, p99), and
// the frame times of a note dragged with the pointer over a sidebar of 500
// folders. Run by `make bench`.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import { build, editOpenNoteHelper, longAsync, ms, onLibrary, pct } from './bench_support.mjs';

const NOTES = Number(process.env.BENCH_NOTES ?? 100000);
const FOLDERS = Number(process.env.BENCH_FOLDERS ?? 500);
const RUNS = Number(process.env.BENCH_PALETTE_RUNS ?? 10);
const TYPED = 'note 12';
const DRAG_MOVES = Number(process.env.BENCH_DRAG_MOVES ?? 200);

// Polls with a long limit per call: a page that is starting on a large library may not answer for a while.
async function waitLong(s, script, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!(await s.req('POST', '/execute/sync', { script, args: [] }, timeoutMs))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const PAGE_HELPERS = `
window.__bench = {
  nextFrame: () => new Promise((r) => requestAnimationFrame(() => r(performance.now()))),
  openPalette() {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
  },
  // Resolves once the palette lists rows built from the loaded notes: at the
  // first opening it shows no row before they have loaded. With the folders
  // the empty query may list no note row at all (their labels come first).
  async paletteReady() {
    for (;;) {
      const rows = document.querySelectorAll('.command-palette-row');
      if (rows.length > 0 && !document.querySelector('.command-palette-empty')) return true;
      await new Promise((r) => setTimeout(r, 20));
    }
  },
  // In the page: the shortcut to the painted rows of the loaded notes.
  async timedOpen() {
    const start = performance.now();
    this.openPalette();
    await this.paletteReady();
    return (await this.nextFrame()) - start;
  },
${editOpenNoteHelper(' edited')}
  // The shortcut, then the edited title's tag typed at once, to its painted
  // row: the notes read at this opening, not the last opening's, hold it.
  async timedOpenShowing(tag) {
    const start = performance.now();
    this.openPalette();
    let input;
    while (!(input = document.querySelector('.command-palette-input'))) {
      await new Promise((r) => setTimeout(r, 0));
    }
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, 'edited' + tag);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    for (;;) {
      const rows = [...document.querySelectorAll('.command-palette-row')];
      if (rows.some((r) => r.textContent.includes('edited' + tag))) return (await this.nextFrame()) - start;
      await new Promise((r) => setTimeout(r, 0));
    }
  },
  // Time from a keystroke to the painted list, every shown row matching it.
  async keystroke(text) {
    const input = document.querySelector('.command-palette-input');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const q = text.trim().toLowerCase();
    const start = performance.now();
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    for (;;) {
      const rows = [...document.querySelectorAll('.command-palette-row')];
      const shown = rows.length > 0 || document.querySelector('.command-palette-empty');
      const matching = rows.every((r) => r.textContent.toLowerCase().includes(q));
      if (input.value === text && shown && matching) return (await this.nextFrame()) - start;
      await new Promise((r) => setTimeout(r, 0));
    }
  },
  // Frame gaps from now until stopFrames().
  startFrames() {
    this.gaps = [];
    this.recording = true;
    let last = performance.now();
    const tick = (now) => {
      if (!this.recording) return;
      this.gaps.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    this.targets = 0;
    let seen = null;
    this.observer = new MutationObserver(() => {
      const t = document.querySelector('.row.folder.drop-target');
      if (t !== seen) { seen = t; this.targets += 1; }
    });
    this.observer.observe(document.querySelector('aside.pane.sidebar'), { subtree: true, attributes: true, attributeFilter: ['class'] });
  },
  stopFrames() {
    this.recording = false;
    this.observer.disconnect();
    return { gaps: this.gaps, targets: this.targets };
  },
};
return true;`;

async function prepareLibrary(driver) {
  const reuse = process.env.BENCH_NATIVE_DIR;
  if (reuse) return reuse;
  const dir = mkdtempSync(join(tmpdir(), `vexalune-palette-bench-${NOTES}-`));
  const helper = join(build, 'bench', 'shell_bench');
  if (!existsSync(helper)) throw new Error(`${helper} is missing: build with -DVEXALUNE_BENCH=ON`);
  execFileSync(helper, ['fill', dir, String(NOTES)], { stdio: ['ignore', 'ignore', 'inherit'] });
  // The folders go in through the shell's own command, as the interface makes them.
  await onLibrary(driver, dir, async (s) => {
    await waitLong(s, "return document.querySelector('.pane.list .row.note') !== null", 300000);
    const made = await longAsync(
      s,
      `const [count, done] = arguments;
       (async () => {
         for (let i = 0; i < count; i += 1) {
           const name = 'Folder ' + String(i).padStart(3, '0');
           await window.vexaluneShell.invoke('vx_create_folder', { payload: { name, parentId: null } });
         }
         return count;
       })().then(done, (e) => done(String(e && e.message || JSON.stringify(e))));`,
      FOLDERS,
    );
    if (made !== FOLDERS) throw new Error(`creating folders failed: ${made}`);
  });
  return dir;
}

const closePalette = async (s) => {
  await s.execute(
    "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;",
  );
  await s.waitFor("return document.querySelector('.command-palette') === null");
};
const timedOpen = (s) =>
  longAsync(s, 'const done = arguments[0]; window.__bench.timedOpen().then(done);');

async function paletteFigures(s) {
  await s.execute(PAGE_HELPERS);
  const openStart = performance.now();
  const openInPage = await timedOpen(s);
  const openMs = performance.now() - openStart;
  const typing = [];
  const clearing = [];
  for (let run = 0; run < RUNS; run += 1) {
    for (let i = 1; i <= TYPED.length; i += 1) {
      typing.push(
        await longAsync(
          s,
          'const [t, done] = arguments; window.__bench.keystroke(t).then(done);',
          TYPED.slice(0, i),
        ),
      );
    }
    clearing.push(
      await longAsync(s, 'const done = arguments[0]; window.__bench.keystroke("").then(done);'),
    );
  }
  await closePalette(s);
  // Opened again with nothing changed in the library meanwhile.
  const reopen = [];
  for (let run = 0; run < RUNS; run += 1) {
    reopen.push(await timedOpen(s));
    await closePalette(s);
  }
  // Opened again after an edit of the open note was saved.
  const afterEdit = [];
  for (let run = 0; run < RUNS; run += 1) {
    const tag = `x${run}q${Date.now() % 1000}`;
    await longAsync(
      s,
      'const [t, done] = arguments; window.__bench.editOpenNote(t).then(done);',
      tag,
    );
    afterEdit.push(
      await longAsync(
        s,
        'const [t, done] = arguments; window.__bench.timedOpenShowing(t).then(done);',
        tag,
      ),
    );
    await closePalette(s);
  }
  return { openMs, openInPage, reopen, afterEdit, typing, clearing };
}

async function dragFigures(s) {
  const geometry = await s.execute(`
    const note = document.querySelector('.pane.list .row.note').getBoundingClientRect();
    const rows = [...document.querySelectorAll('.folder-tree .row.folder')];
    const side = document.querySelector('aside.pane.sidebar .scrolls').getBoundingClientRect();
    const visible = rows.map((r) => r.getBoundingClientRect()).filter((r) => r.top >= side.top && r.bottom <= side.bottom);
    return {
      folders: rows.length,
      note: [Math.round(note.x + note.width / 2), Math.round(note.y + note.height / 2)],
      x: Math.round(visible[0].x + visible[0].width / 2),
      top: Math.round(visible[0].top + 4),
      bottom: Math.round(visible[visible.length - 1].bottom - 4),
    };`);
  const moves = [];
  for (let i = 0; i < DRAG_MOVES; i += 1) {
    // Up and down the visible folder rows, a new row every few moves.
    const phase = (i % 80) / 40;
    const f = phase <= 1 ? phase : 2 - phase;
    const y = Math.round(geometry.top + f * (geometry.bottom - geometry.top));
    moves.push({ type: 'pointerMove', origin: 'viewport', x: geometry.x, y, duration: 16 });
  }
  await s.execute('window.__bench.startFrames(); return true;');
  await s.req(
    'POST',
    '/actions',
    {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x: geometry.note[0], y: geometry.note[1] },
            { type: 'pointerDown', button: 0 },
            {
              type: 'pointerMove',
              origin: 'viewport',
              x: geometry.note[0] + 12,
              y: geometry.note[1],
            },
            ...moves,
            // Released over the note list: nothing moves.
            { type: 'pointerMove', origin: 'viewport', x: geometry.note[0], y: geometry.note[1] },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    },
    600000,
  );
  const { gaps, targets } = await s.execute('return window.__bench.stopFrames();');
  return { folders: geometry.folders, gaps, targets };
}

const driver = await Driver.start();
try {
  const dir = await prepareLibrary(driver);
  await onLibrary(driver, dir, async (s) => {
    await waitLong(
      s,
      "return document.querySelector('textarea.doc-title') !== null && document.querySelectorAll('.folder-tree .row.folder').length > 0",
      300000,
    );
    const palette = await paletteFigures(s);
    const drag = await dragFigures(s);
    console.log(`command palette, real application, ${NOTES} notes:`);
    console.log(
      `  open to rows from the loaded notes ${ms(palette.openMs)} (WebDriver round trips included), in the page ${ms(palette.openInPage)}`,
    );
    console.log(
      `  opened again, the library unchanged: p50 ${ms(pct(palette.reopen, 50))}, p99 ${ms(pct(palette.reopen, 99))} (${palette.reopen.length} openings)`,
    );
    console.log(
      `  opened after an edit of the open note was saved, to the edited note's row: p50 ${ms(pct(palette.afterEdit, 50))}, p99 ${ms(pct(palette.afterEdit, 99))} (${palette.afterEdit.length} openings)`,
    );
    console.log(
      `  keystroke to painted results, typing "${TYPED}": p50 ${ms(pct(palette.typing, 50))}, p99 ${ms(pct(palette.typing, 99))} (${palette.typing.length} keystrokes)`,
    );
    console.log(
      `  keystroke to painted results, back to the empty query: p50 ${ms(pct(palette.clearing, 50))}, p99 ${ms(pct(palette.clearing, 99))} (${palette.clearing.length} keystrokes)`,
    );
    console.log(`pointer drag over a sidebar of ${drag.folders} folders, real application:`);
    console.log(
      `  frame times: p50 ${ms(pct(drag.gaps, 50))}, p99 ${ms(pct(drag.gaps, 99))}, worst ${ms(Math.max(...drag.gaps))}, ${drag.gaps.filter((g) => g > 50).length} of ${drag.gaps.length} over 50 ms; ${drag.targets} target changes`,
    );
  });
} finally {
  driver.stop();
}
