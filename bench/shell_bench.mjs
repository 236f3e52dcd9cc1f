// Shell benchmark: the IPC round trip of vx_list_notes (All Notes) and
// vx_save_note from the page, beside the same store calls made directly in
// C++; vx_export_library and vx_import_library through the dispatcher beside
// the store calls; the cold start of the application to a listed library;
// and the longest wait of a shell operation (the window title, answered on
// the GTK thread) while a whole list, an export, the export's text saved to
// a file and a 10 000-note import run, with the import's own time through
// the window. Run under Xvfb: `make bench`.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';
import { build, longAsync, onLibrary } from './bench_support.mjs';

const helper = join(build, 'bench', 'shell_bench');
const LARGE = Number(process.env.BENCH_NOTES ?? 100000);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(ms < 1 ? 3 : 1)} ms`;

function library(notes) {
  const dir = mkdtempSync(join(tmpdir(), `vexalune-bench-${notes}-`));
  if (notes > 0)
    execFileSync(helper, ['fill', dir, String(notes)], { stdio: ['ignore', 'ignore', 'inherit'] });
  return dir;
}

const LIST_ALL = {
  query: { scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } },
};

async function coldStart(driver, dir) {
  const start = performance.now();
  return onLibrary(
    driver,
    dir,
    async (session) => {
      const listed = await session.executeAsync(
        `const done = arguments[1];
       (async () => {
         await window.vexaluneShell.invoke('vx_initialize');
         // The form the interface asks for.
         const notes = await window.vexaluneShell.invoke('vx_list_notes', { payload: arguments[0], reply: 'summary-columns' });
         done({ count: new Uint32Array(notes, 8, 1)[0], pageMs: performance.now() });
       })().catch((e) => done({ error: String(e && e.message || JSON.stringify(e)) }));`,
        LIST_ALL,
      );
      if (listed.error) throw new Error(listed.error);
      return { totalMs: performance.now() - start, pageMs: listed.pageMs, count: listed.count };
    },
    120000,
  );
}

async function ipcRoundTrips(driver, dir, noteId, revision) {
  return onLibrary(driver, dir, async (session) => {
    // Under load the loops outlast the driver's default 30 s.
    const result = await longAsync(
      session,
      `const [query, noteId, startRevision, done] = arguments;
       (async () => {
         const shell = window.vexaluneShell;
         await shell.invoke('vx_initialize');
         const list = [];
         let count = 0;
         for (let i = 0; i < 10; i++) {
           const t = performance.now();
           count = (await shell.invoke('vx_list_notes', { payload: query })).length;
           list.push(performance.now() - t);
         }
         // The form the interface asks for: its bytes here, their decoding into rows not.
         const columns = [];
         for (let i = 0; i < 10; i++) {
           const t = performance.now();
           const reply = await shell.invoke('vx_list_notes', { payload: query, reply: 'summary-columns' });
           const rows = reply instanceof ArrayBuffer ? new Uint32Array(reply, 8, 1)[0] : -1;
           if (rows !== count) throw new Error('the columns have ' + rows + ' rows');
           columns.push(performance.now() - t);
         }
         const save = [];
         let revision = startRevision;
         for (let i = 0; i < 200; i++) {
           const content = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Typed ' + i }] }] };
           const t = performance.now();
           const receipt = await shell.invoke('vx_save_note', { payload: { noteId, expectedRevision: revision, title: 'Bench', content } });
           save.push(performance.now() - t);
           revision = receipt.revision;
         }
         done({ list, columns, save, count });
       })().catch((e) => done({ error: String(e && e.message || JSON.stringify(e)) }));`,
      LIST_ALL,
      noteId,
      revision,
    );
    if (result.error) throw new Error(result.error);
    return result;
  });
}

const IMPORTED = Number(process.env.BENCH_IMPORT_NOTES ?? 10000);
// BENCH_SHELL_PART=stalls runs only the main loop's part.
const ONLY_STALLS = process.env.BENCH_SHELL_PART === 'stalls';

// The window title asked again and again while `command` runs: the longest
// answer is the longest stall of the GTK main loop the page can see, unless
// it was the page's own reading of the command's reply (`longest` counts
// that, `whileRunning` only the answers that came before the reply). Each
// command in a window of its own: none waits for another's garbage.
// vx_save_text_file saves the library's export as the interface does (the
// export's own time not counted).
async function mainLoopDuring(driver, dir, command) {
  const saved = join(mkdtempSync(join(tmpdir(), 'vexalune-bench-save-')), 'export.json');
  try {
    return await onLibrary(driver, dir, (session) => mainLoopStalls(session, command, saved));
  } finally {
    rmSync(dirname(saved), { recursive: true, force: true });
  }
}

async function mainLoopStalls(session, command, saved) {
  await session.invoke('automation_answer_dialogs', { payload: [{ path: saved }] });
  const result = await session.executeAsync(
    `const [command, query, count, done] = arguments;
     (async () => {
       const shell = window.vexaluneShell;
       await shell.invoke('vx_initialize');
       const doc = (i) => ({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Imported note ' + i }] }] });
       const library = () => {
         const notes = [];
         for (let i = 0; i < count; i++) {
           notes.push({ id: 'import-' + i, folderId: 'inbox', title: 'Imported ' + i, content: doc(i),
             contentVersion: 1, plainText: '', createdAt: 1, updatedAt: 1, archivedAt: null,
             trashedAt: null, revision: 1 });
         }
         return { schemaVersion: 1, contentVersion: 1, exportedAt: 0,
           app: { name: 'Vexalune', version: '0.1.0' }, folders: [], notes, attachments: [],
           noteAttachments: [] };
       };
       const payload = {
         vx_list_notes: query,
         vx_export_library: undefined,
         vx_import_library: command === 'vx_import_library' ? { library: library() } : undefined,
         vx_save_text_file: command === 'vx_save_text_file' ? { defaultName: 'export.json',
           contents: JSON.stringify(await shell.invoke('vx_export_library'), null, 2) } : undefined,
       }[command];
       let running = true;
       const t = performance.now();
       // A list in the form the interface asks for.
       const args = command === 'vx_list_notes' ? { payload, reply: 'summary-columns' } : { payload };
       const answer = shell.invoke(command, args).finally(() => { running = false; });
       let longest = 0;
       let whileRunning = 0;
       let asked = 0;
       while (running) {
         const s = performance.now();
         await shell.window.title();
         const waited = performance.now() - s;
         longest = Math.max(longest, waited);
         if (running) whileRunning = Math.max(whileRunning, waited);
         asked += 1;
       }
       await answer;
       return { ms: performance.now() - t, longest, whileRunning, asked };
     })().then(done, (e) => done({ error: String(e && e.message || JSON.stringify(e)) }));`,
    command,
    LIST_ALL,
    IMPORTED,
  );
  if (result.error) throw new Error(result.error);
  return result;
}

const driver = await Driver.start();
try {
  // BENCH_NATIVE_DIR reuses a library filled by an earlier run.
  const large = process.env.BENCH_NATIVE_DIR ?? library(LARGE);
  if (!ONLY_STALLS) {
    const small = library(0);
    const direct = JSON.parse(execFileSync(helper, ['direct', large], { encoding: 'utf8' }));
    const ipc = await ipcRoundTrips(driver, large, direct.noteId, direct.revision);
    const listIpc = median(ipc.list);
    const columnsIpc = median(ipc.columns);
    const saveIpc = median(ipc.save);
    console.log(`IPC benchmark on ${direct.notes} notes (medians; list x10, save x200)`);
    console.log(
      `  vx_list_notes  direct ${fmt(direct.listDirectMs)}  dispatcher ${fmt(direct.listDispatchMs)} (record JSON writing ${fmt(direct.listWriteMs)})  page IPC ${fmt(listIpc)}  ratio ${(listIpc / direct.listDirectMs).toFixed(2)}`,
    );
    console.log(
      `  vx_list_notes in summary columns (the interface's form)  dispatcher ${fmt(direct.listColumnsMs)} (their writing ${fmt(direct.columnsWriteMs)})  page IPC ${fmt(columnsIpc)}  ratio ${(columnsIpc / direct.listDirectMs).toFixed(2)}`,
    );
    console.log(
      `  vx_save_note   direct ${fmt(direct.saveDirectMs)}  dispatcher ${fmt(direct.saveDispatchMs)}  page IPC ${fmt(saveIpc)}  ratio ${(saveIpc / direct.saveDirectMs).toFixed(2)}`,
    );
    const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
    console.log(
      `Portable library of ${direct.notes} notes (${mb(direct.exportBytes)}; one run each, in-process)`,
    );
    console.log(
      `  vx_export_library  direct ${fmt(direct.exportDirectMs)}  dispatcher ${fmt(direct.exportDispatchMs)}  ratio ${(direct.exportDispatchMs / direct.exportDirectMs).toFixed(2)}`,
    );
    console.log(
      `  vx_import_library  direct ${fmt(direct.importDirectMs)}  dispatcher ${fmt(direct.importDispatchMs)} (message parsed, library read from its text)  ratio ${(direct.importDispatchMs / direct.importDirectMs).toFixed(2)}; from the parsed payload only ${fmt(direct.importTreeMs)}`,
    );
    for (const [label, dir] of [
      ['new library', small],
      [`${LARGE} notes`, large],
    ]) {
      const runs = [];
      for (let i = 0; i < 3; i++) runs.push(await coldStart(driver, dir));
      console.log(
        `Cold start to a listed library (${label}, ${runs[0].count} listed): ` +
          `launch to list ${fmt(median(runs.map((r) => r.totalMs)))} (WebDriver session included), ` +
          `page start to list ${fmt(median(runs.map((r) => r.pageMs)))}`,
      );
    }
  }
  console.log(
    `Main loop while store commands run (window title asked again and again; ${LARGE} notes)`,
  );
  // Last: the import adds notes to the large library.
  for (const [command, label] of [
    ['vx_list_notes', 'vx_list_notes'],
    ['vx_export_library', 'vx_export_library'],
    ['vx_save_text_file', "vx_save_text_file of the export's text"],
    ['vx_import_library', `vx_import_library of ${IMPORTED} notes through the window`],
  ]) {
    const r = await mainLoopDuring(driver, large, command);
    console.log(
      `  during ${label} (${fmt(r.ms)}): longest title answer ${fmt(r.whileRunning)} before the reply, ${fmt(r.longest)} with the page's reading of the reply (${r.asked} asked)`,
    );
  }
} finally {
  driver.stop();
}
