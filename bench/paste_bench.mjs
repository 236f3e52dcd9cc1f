// Paste benchmark in the real application (under Xvfb through
// WebKitWebDriver): a long plain text (BENCH_PASTE_TEXT_CHARS, 5 000 000)
// and a picture (BENCH_PASTE_IMAGE_MIB, 9 MiB of PNG) put on the X clipboard
// with xclip and pasted with a real Ctrl+V (xdotool) into a new note,
// BENCH_PASTE_RUNS times each (5), each run in a fresh application. For each
// run: the longest gap between the page's animation frames from the key to
// the result, and the time from the key to the painted result (the last
// line of the text, or the whole picture decoded, in a rendered frame).
// Prints p50 and p99 over the runs and the load average, then the figures
// as JSON. Run by `make bench`.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import { click, sleep } from '../native/shell/tests/e2e/app-session.mjs';
import { FRAME_PROBE, longText, noisePng } from '../native/shell/tests/e2e/big-inputs.mjs';
import { pct } from './bench_support.mjs';

const RUNS = Number(process.env.BENCH_PASTE_RUNS ?? 5);
const TEXT_CHARS = Number(process.env.BENCH_PASTE_TEXT_CHARS ?? 5_000_000);
const IMAGE_MIB = Number(process.env.BENCH_PASTE_IMAGE_MIB ?? 9);

const wallClock = () => performance.timeOrigin + performance.now();

async function newNote(s, driver) {
  await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
  await click(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  const label = await s.execute('return window.vexaluneShell.window.label');
  await s.invoke('automation_focus_window', { payload: { label } });
  const xid = String((await s.invoke('automation_window_xid')).value);
  driver.xdotool('windowfocus', '--sync', xid);
  driver.xdotool('type', '--delay', 5, 'Pasted');
  driver.xdotool('key', 'Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

// In the page: the wall-clock time of the first rendered frame in which
// `done()` holds, in window.__pastedAt.
const watchFor = (done) => `
  const check = () => {
    if (${done}) {
      setTimeout(() => { window.__pastedAt = performance.timeOrigin + performance.now(); }, 0);
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
  return null;`;

async function run(driver, file, type, done) {
  const owner = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i', file, '-loops', '0'], {
    env: { ...process.env, DISPLAY: driver.xvfb.display },
    stdio: 'ignore',
  });
  await sleep(400);
  const s = await driver.launch();
  try {
    await s.setScriptTimeout(300000);
    await newNote(s, driver);
    await s.execute(FRAME_PROBE);
    await s.execute(watchFor(done));
    const keyAt = wallClock();
    driver.xdotool('key', '--clearmodifiers', 'ctrl+v');
    const pastedAt = await s.waitFor('return window.__pastedAt ?? false', 300000);
    const longest = await s.execute('window.__frames.stop(); return window.__frames.longest');
    return { longestFrameMs: longest, toPaintedMs: pastedAt - keyAt };
  } finally {
    await s.quit().catch(() => {});
    owner.kill();
  }
}

function summary(name, runs) {
  const frames = runs.map((r) => r.longestFrameMs);
  const times = runs.map((r) => r.toPaintedMs);
  console.log(
    `${name.padEnd(28)} longest frame p50 ${pct(frames, 50).toFixed(0)} ms p99 ${pct(frames, 99).toFixed(0)} ms` +
      `   key to painted p50 ${pct(times, 50).toFixed(0)} ms p99 ${pct(times, 99).toFixed(0)} ms`,
  );
  return {
    longestFrameP50: pct(frames, 50),
    longestFrameP99: pct(frames, 99),
    toPaintedP50: pct(times, 50),
    toPaintedP99: pct(times, 99),
    runs,
  };
}

const dir = mkdtempSync(join(tmpdir(), 'vexalune-paste-bench-'));
const driver = await Driver.start();
try {
  const text = longText(TEXT_CHARS);
  const textFile = join(dir, 'long.txt');
  writeFileSync(textFile, text);
  const lastLine = text.slice(text.lastIndexOf('\n') + 1);
  const { png, height } = noisePng(IMAGE_MIB * 1024 * 1024);
  const pngFile = join(dir, 'picture.png');
  writeFileSync(pngFile, png);

  const textRuns = [];
  const imageRuns = [];
  for (let i = 0; i < RUNS; i += 1) {
    textRuns.push(
      await run(
        driver,
        textFile,
        'UTF8_STRING',
        `[...document.querySelectorAll('.pane.editor .tiptap > p')].at(-1)?.textContent === ${JSON.stringify(lastLine)}`,
      ),
    );
    imageRuns.push(
      await run(
        driver,
        pngFile,
        'image/png',
        `document.querySelector('.pane.editor .image-attachment img')?.complete && document.querySelector('.pane.editor .image-attachment img').naturalHeight === ${height}`,
      ),
    );
  }
  const [load1] = loadavg();
  console.log(`paste in the real window, ${RUNS} runs each (load average ${load1.toFixed(1)})`);
  const figures = {
    text: summary(`${(text.length / 1e6).toFixed(1)} MB of text`, textRuns),
    image: summary(`${(png.length / 1048576).toFixed(1)} MiB PNG`, imageRuns),
    loadAverage: load1,
  };
  console.log(JSON.stringify(figures));
} finally {
  driver.stop();
  rmSync(dir, { recursive: true, force: true });
}
