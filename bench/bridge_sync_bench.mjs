// Two application instances on one sync server (a PouchDB Server started
// here): a library of 10 000 notes is imported on the first, and the time
// until the second lists all of it is measured; then 20 edits, each saved on
// the first (which nudges its sync as the interface does) and timed until the
// second's note list shows it. The second runs on its own 20 s cycle.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver } from '../native/shell/tests/e2e/webdriver.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
process.env.VEXALUNE_BINARY ??= join(root, process.env.BUILD_DIR ?? 'build', 'vexalune');
process.env.GSETTINGS_BACKEND = 'memory';
process.env.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
const NOTES = Number(process.env.VEXALUNE_BENCH_NOTES ?? 10000);
const EDITS = Number(process.env.VEXALUNE_BENCH_EDITS ?? 20);

const serverProcess = spawn(process.execPath, [join(root, 'native/bridge/tests/test_server.mjs')], {
  stdio: ['pipe', 'pipe', 'inherit'],
});
const server = await new Promise((resolve) =>
  createInterface({ input: serverProcess.stdout }).once('line', (l) => resolve(JSON.parse(l))),
);
const env = [
  `--vx-env=VEXALUNE_SYNC_URL=${server.server}`,
  `--vx-env=VEXALUNE_SYNC_USER=${server.user}`,
  `--vx-env=VEXALUNE_SYNC_PASSWORD=${server.password}`,
];
// WebKitWebDriver serves one session at a time: one driver per instance.
const drivers = await Promise.all([Driver.start(), Driver.start()]);

// A store command waits while a sync pass holds the library: on 10 000
// notes that is longer than the driver's usual 30 s.
async function call(s, command, payload) {
  const reply = await s.invoke(command, payload === undefined ? undefined : { payload }, 600000);
  if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

const doc = (text) => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const a = await drivers[0].launch({ extraArgs: env });
const b = await drivers[1].launch({ extraArgs: env });
try {
  for (const s of [a, b]) {
    await s.setScriptTimeout(600000);
    await call(s, 'vx_initialize');
  }
  // The library to import: the demo's first note copied NOTES times.
  const template = await call(a, 'vx_export_library');
  const seed = template.notes[0];
  const notes = [];
  for (let i = 0; i < NOTES; i++) {
    notes.push({
      ...seed,
      id: `bench-${i}`,
      title: `Bench note ${i}`,
      content: doc(`note ${i}`),
      plainText: `note ${i}`,
    });
  }
  const library = {
    ...template,
    folders: template.folders,
    notes,
    attachments: [],
    noteAttachments: [],
  };
  const report = await call(a, 'vx_import_library', { library, options: {} });
  // Imported notes may get new ids.
  const idOf = (i) => report.idMap?.[`bench-${i}`] ?? `bench-${i}`;
  const expected = (await call(a, 'vx_counts')).all;
  const start = performance.now();
  await call(a, 'vx_sync_now');
  for (;;) {
    const counts = await call(b, 'vx_counts');
    if (counts.all >= expected) break;
    await sleep(200);
  }
  const fullMs = performance.now() - start;
  console.log(
    `bridge sync: ${expected} notes made on A shown on B after ${(fullMs / 1000).toFixed(1)} s`,
  );

  const latencies = [];
  const query = {
    query: { scope: { kind: 'all' }, sort: { key: 'updatedAt', direction: 'desc' } },
  };
  for (let i = 0; i < EDITS; i++) {
    const id = idOf(i);
    const note = await call(a, 'vx_get_note', { id });
    const title = `Edited ${i} ${Date.now()}`;
    const t0 = performance.now();
    await call(a, 'vx_save_note', {
      noteId: id,
      expectedRevision: note.revision,
      title,
      content: doc(title),
    });
    await call(a, 'vx_sync_now');
    for (;;) {
      const list = await call(b, 'vx_list_notes', query);
      if (list.some((n) => n.id === id && n.title === title)) break;
      await sleep(100);
    }
    latencies.push(performance.now() - t0);
  }
  latencies.sort((x, y) => x - y);
  const p50 = latencies[Math.floor((latencies.length - 1) / 2)];
  console.log(
    `bridge sync: edit saved on A to B's list, p50 of ${EDITS}: ${(p50 / 1000).toFixed(2)} s (min ${(latencies[0] / 1000).toFixed(2)} s, max ${(latencies.at(-1) / 1000).toFixed(2)} s)`,
  );
} finally {
  await a.quit().catch(() => {});
  await b.quit().catch(() => {});
  for (const d of drivers) d.stop();
  serverProcess.stdin.end();
}
