// Two application instances on one sync server (a PouchDB Server started
// here, reached through the tests' proxy, which counts requests and bytes):
// a library of 10 000 notes is imported on the first, and the time until the
// second lists all of it is measured, beside PouchDB's own replicator copying
// the same documents through the same server; then 20 edits, each saved on
// the first (which nudges its sync as the interface does) and timed until the
// second's note list shows it (the second runs on its own 20 s cycle and is
// woken by the server's changes feed); then idle cycles; then notes with
// 5-9 MiB images, with the peak memory of each instance.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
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
const IDLE = Number(process.env.VEXALUNE_BENCH_IDLE_CYCLES ?? 5);
const IMAGES = Number(process.env.VEXALUNE_BENCH_IMAGES ?? 300);

const serverProcess = spawn(process.execPath, [join(root, 'native/bridge/tests/test_server.mjs')], {
  stdio: ['pipe', 'pipe', 'inherit'],
});
const server = await new Promise((resolve) =>
  createInterface({ input: serverProcess.stdout }).once('line', (l) => resolve(JSON.parse(l))),
);
const env = [
  `--vx-env=VEXALUNE_SYNC_URL=${server.proxy}`,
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
const mib = (n) => (n / (1 << 20)).toFixed(1);

async function stats(reset = false) {
  const r = await fetch(`${server.proxy}/__proxy/stats`, { method: reset ? 'PUT' : 'GET' });
  return r.json();
}
const traffic = (t) =>
  `${t.requests} requests, ${mib(t.bytesUp)} MiB up, ${mib(t.bytesDown)} MiB down`;

async function admin(method, path, body) {
  const auth = Buffer.from(`${server.user}:${server.password}`).toString('base64');
  const r = await fetch(`${server.server}/${path}`, {
    method,
    body: body === undefined ? undefined : JSON.stringify(body),
    headers: { Authorization: `Basic ${auth}`, 'Content-Type': 'application/json' },
  });
  return r.json();
}

// The instances' own processes (not their web processes), by the binary's path.
function instancePids() {
  const binary = process.env.VEXALUNE_BINARY;
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      if (cmd === binary) pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}
function peakMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024;
}

async function cycleEnd(s, before) {
  for (;;) {
    const st = await call(s, 'vx_sync_status');
    if (st.lastSuccessAt !== before.lastSuccessAt || st.state === 'error') return st;
    await sleep(20);
  }
}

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
  // A's sync may start during a long import: the time from its start is
  // printed too, and the traffic counts from there.
  await stats(true);
  const importStart = performance.now();
  const report = await call(a, 'vx_import_library', { library, options: {} });
  const importMs = performance.now() - importStart;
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
  const sinceImportMs = performance.now() - importStart;
  const fullTraffic = await stats();
  console.log(
    `bridge sync: ${expected} notes made on A shown on B after ${(fullMs / 1000).toFixed(1)} s (${traffic(fullTraffic)}); ${(sinceImportMs / 1000).toFixed(1)} s from the start of A's import, which took ${(importMs / 1000).toFixed(1)} s`,
  );
  // PouchDB's replicator copies the same documents through the same server.
  const database = (await admin('GET', '_all_dbs')).find((d) => d.startsWith('vexalune-'));
  const replicaStart = performance.now();
  const replicated = await admin('POST', '_replicate', {
    source: database,
    target: 'bench-replica',
    create_target: true,
  });
  const replicaMs = performance.now() - replicaStart;
  console.log(
    `bridge sync: PouchDB's replicator copied ${replicated.docs_written ?? '?'} documents in ${(replicaMs / 1000).toFixed(1)} s (the bridge took ${(fullMs / replicaMs).toFixed(1)}x)`,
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

  // Idle cycles on B: nothing changed anywhere.
  await sleep(2000);
  const idle = [];
  await stats(true);
  for (let i = 0; i < IDLE; i++) {
    const before = await call(b, 'vx_sync_status');
    const t0 = performance.now();
    await call(b, 'vx_sync_now');
    await cycleEnd(b, before);
    idle.push(performance.now() - t0);
  }
  const idleTraffic = await stats();
  idle.sort((x, y) => x - y);
  console.log(
    `bridge sync: idle cycle at ${expected} notes, nudge to its end: median ${idle[Math.floor((idle.length - 1) / 2)].toFixed(0)} ms of ${IDLE} (${traffic({ requests: idleTraffic.requests / IDLE, bytesUp: idleTraffic.bytesUp / IDLE, bytesDown: idleTraffic.bytesDown / IDLE })} per cycle)`,
  );

  // Notes with 5-9 MiB images made on A, until B holds every image.
  if (IMAGES > 0) {
    const inbox = (await call(a, 'vx_list_folders'))[0].id;
    const made = [];
    for (let i = 0; i < IMAGES; i++) {
      const size = (5 << 20) + Math.floor(Math.random() * (4 << 20));
      const bytes = Buffer.alloc(size);
      for (let k = 0; k < size; k += 4096) bytes[k] = (i + k) & 255;
      const image = await call(a, 'vx_add_attachment', {
        originalName: `image-${i}.png`,
        mediaType: 'image/png',
        bytesBase64: bytes.toString('base64'),
      });
      const note = await call(a, 'vx_create_note', {
        folderId: inbox,
        title: `Image ${i}`,
        content: doc(`image ${i}`),
      });
      await call(a, 'vx_link_attachment', { noteId: note.id, attachmentId: image.id });
      made.push(image.id);
    }
    await stats(true);
    const t0 = performance.now();
    await call(a, 'vx_sync_now');
    const peak = new Map();
    for (;;) {
      for (const pid of instancePids()) peak.set(pid, peakMiB(pid));
      let all = true;
      for (const id of made.slice(-5)) {
        const got = await b.invoke('vx_get_attachment_bytes', { payload: { id } }, 600000);
        if (!got.ok) all = false;
      }
      if (all) {
        // One at a time: 300 replies of 5-9 MiB at once would be the largest
        // part of B's peak memory, which is the sync's figure.
        let everyOne = true;
        for (const id of made) {
          const got = await b.invoke('vx_get_attachment_bytes', { payload: { id } }, 600000);
          if (!got.ok) {
            everyOne = false;
            break;
          }
        }
        if (everyOne) break;
      }
      await sleep(1000);
    }
    const imagesMs = performance.now() - t0;
    console.log(
      `bridge sync: ${IMAGES} notes with 5-9 MiB images on B after ${(imagesMs / 1000).toFixed(1)} s (${traffic(await stats())}); peak memory of the instances ${[...peak.values()].map((m) => m.toFixed(0) + ' MiB').join(', ')}`,
    );
  }
} finally {
  await a.quit().catch(() => {});
  await b.quit().catch(() => {});
  for (const d of drivers) d.stop();
  serverProcess.stdin.end();
}
