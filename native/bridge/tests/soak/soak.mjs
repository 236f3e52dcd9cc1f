// The soak run: four machines on one sync server and user, a seeded random
// workload on all four at once, first over a clean link (where the time an
// edit takes to reach the others is measured), then through the proxy's
// faults with an outage; then nudges until the libraries agree, and the
// checks on the closed library files.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { checkAgainstWrites } from './checks.mjs';
import { FLAKY, OUTAGE } from './faults.mjs';
import { startMachines, startServer, sleep } from './instances.mjs';
import { differences, readLibrary, sameLibrary } from './library.mjs';
import { seededRandom } from './random.mjs';
import { runWorkload } from './workload.mjs';

const NAMES = ['A', 'B', 'C', 'D'];
export const MEMORY_LIMIT_MIB = 600;

function seedLibrary(template, folders, notes) {
  const now = Date.now();
  const folderList = [];
  for (let i = 0; i < folders; i++)
    folderList.push({
      id: `soak-folder-${i}`,
      parentId: i < Math.ceil(folders / 3) ? null : `soak-folder-${i % Math.ceil(folders / 3)}`,
      name: `Soak ${i}`,
      siblingOrder: i,
      createdAt: now,
      updatedAt: now,
      protectedRole: null,
    });
  const base = template.notes[0];
  const noteList = [];
  for (let i = 0; i < notes; i++) {
    const text = `Soak note ${i}`;
    noteList.push({
      ...base,
      id: `soak-note-${i}`,
      folderId: `soak-folder-${i % folders}`,
      title: text,
      content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] },
      plainText: text,
      createdAt: now,
      updatedAt: now,
      revision: 1,
      archivedAt: null,
      trashedAt: null,
    });
  }
  return {
    ...template,
    folders: folderList,
    notes: noteList,
    attachments: [],
    noteAttachments: [],
  };
}

// Nudges the machine and waits for the end of a cycle that began after it.
async function cycle(m, timeoutMs = 30000) {
  const before = await m.status();
  await m.call('vx_sync_now');
  const start = Date.now();
  let sawSyncing = false;
  for (;;) {
    const now = await m.status();
    if (now.lastSuccessAt !== before.lastSuccessAt) return now;
    sawSyncing ||= now.state === 'syncing';
    if (now.state === 'error' && (sawSyncing || Date.now() - start > 3000)) return now;
    if (Date.now() - start > timeoutMs) return now;
    await sleep(50);
  }
}

// Rounds of nudges on every machine until their libraries are equal or the
// deadline passes. A round in which every machine reports "ok" after a cycle
// while the libraries differ and nothing moved since the round before is a
// status that claims too much.
async function converge(machines, deadline, problems) {
  let previous = null;
  let claimed = false;
  for (let round = 1; ; round++) {
    const statuses = await Promise.all(machines.map((m) => cycle(m)));
    const libraries = await Promise.all(machines.map((m) => readLibrary(m.dataDir)));
    if (libraries.every((l) => sameLibrary(l, libraries[0])))
      return { agreedAt: Date.now(), rounds: round, libraries };
    const allOk = statuses.every((s) => s.state === 'ok');
    const still = previous && libraries.every((l, i) => sameLibrary(l, previous[i]));
    if (allOk && still && !claimed) {
      claimed = true;
      // Which records: see the closed libraries' differences.
      problems.push(
        `every machine reports "ok" (round ${round}) while the libraries differ on ${differences(libraries, NAMES).count} records`,
      );
    }
    previous = libraries;
    if (Date.now() > deadline) return { agreedAt: null, rounds: round, libraries, statuses };
  }
}

// The toolbar's sync label once it reads `wanted` (or after 5 s); null when
// the window shows none.
async function indicatorLabel(m, wanted) {
  const read = () =>
    m.serial(() =>
      m.session.execute(
        "return document.querySelector('.status.sync .sync-label')?.textContent ?? null",
      ),
    );
  const deadline = Date.now() + 5000;
  let label = await read();
  while (label !== null && label !== wanted && Date.now() < deadline) {
    await sleep(100);
    label = await read();
  }
  return label;
}

const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

// The time a probe edit on one machine takes to show in each other's store.
async function probe(machines, noteIds, k, latencies, log) {
  const writer = machines[k % machines.length];
  const id = noteIds[k % noteIds.length];
  const title = `Probe ${k}`;
  const step = { kind: 'edit', noteId: id, title, text: title };
  const startedAt = Date.now();
  const answer = await writer.step(step);
  const ackAt = Date.now();
  log.push({ machine: writer.name, startedAt, endedAt: ackAt, step, ...answer });
  if (!answer.note) return;
  await Promise.all(
    machines
      .filter((m) => m !== writer)
      .map(async (m) => {
        while (Date.now() - ackAt < 20000) {
          const n = await m.call('vx_get_note', { id });
          if (n?.title === title) {
            latencies.push(Date.now() - ackAt);
            return;
          }
          await sleep(25);
        }
        latencies.push(Infinity);
      }),
  );
}

export async function runSoak(options, say = console.log) {
  const o = {
    seedNotes: 200,
    seedFolders: 12,
    cleanMs: 20000,
    faultMs: 45000,
    outageMs: 12000,
    agreeWithinMs: 120000,
    ...options,
  };
  say(`soak seed ${o.seed} (VEXALUNE_SOAK_SEED=${o.seed} repeats its choices)`);
  const problems = [];
  const figures = {};
  const server = await startServer(NAMES.length);
  let fleet;
  try {
    fleet = await startMachines(server, NAMES);
    const { machines } = fleet;
    for (const m of machines) await m.call('vx_initialize');
    const [a] = machines;
    const template = await a.call('vx_export_library');
    const report = await a.call('vx_import_library', {
      library: seedLibrary(template, o.seedFolders, o.seedNotes),
      options: {},
    });
    const idOf = (id) => report.idMap?.[id] ?? id;
    const probeNotes = [0, 1, 2, 3].map((i) => idOf(`soak-note-${i}`));
    const first = await converge(machines, Date.now() + o.agreeWithinMs, problems);
    if (first.agreedAt === null) {
      const diff = differences(first.libraries, NAMES);
      throw new Error(
        `the seeded library never reached every machine:\n  ${diff.shown.join('\n  ')}`,
      );
    }
    // Each machine's own: its untouched demo rows keep its own times.
    const initial = first.libraries;
    say(
      `soak: ${Object.keys(initial[0].notes).length} notes and ${Object.keys(initial[0].folders).length} folders on every machine`,
    );
    for (const m of machines) await server.traffic(m.proxy, true);

    const log = [];
    let serial = 0;
    const counter = { next: () => ++serial };
    const reserved = new Set(probeNotes);
    let stop = false;
    const workloads = machines.map((m, i) =>
      runWorkload(m, seededRandom(o.seed * 7 + i + 1), {
        until: () => stop,
        log,
        reserved,
        counter,
        pauseMs: [150, 600],
      }),
    );

    // Over a clean link: probes.
    const latencies = [];
    const cleanEnd = Date.now() + o.cleanMs;
    for (let k = 0; Date.now() < cleanEnd; k++) {
      await probe(machines, probeNotes, k, latencies, log);
      await sleep(300);
    }

    // Through the faults, with the outage in their middle.
    const faultSeed = o.seed ^ 0x5eed;
    await server.faults(FLAKY, faultSeed);
    await sleep((o.faultMs - o.outageMs) / 2);
    await server.faults(OUTAGE);
    await sleep(o.outageMs);
    await server.faults(FLAKY, faultSeed + 1);
    await sleep((o.faultMs - o.outageMs) / 2);
    stop = true;
    await Promise.all(workloads);
    await server.faults([]);
    const faultsEnd = Date.now();

    const acked = log.filter((e) => !e.rejected || e.attachment).length;
    const byKind = {};
    for (const e of log) {
      const k = `${e.step.kind}${e.rejected ? ` rejected (${e.rejected})` : ''}`;
      byKind[k] = (byKind[k] ?? 0) + 1;
    }
    say(`soak: ${log.length} steps, ${acked} acknowledged: ${JSON.stringify(byKind)}`);

    const agreed = await converge(machines, faultsEnd + o.agreeWithinMs, problems);
    figures.agreementMs = agreed.agreedAt === null ? null : agreed.agreedAt - faultsEnd;
    if (agreed.agreedAt === null) {
      problems.push(
        `no agreement ${o.agreeWithinMs / 1000} s after the faults (statuses ${agreed.statuses
          .map((s, i) => `${NAMES[i]} ${s.state} ${s.detail}`)
          .join('; ')}); ${differences(agreed.libraries, NAMES).count} records differ`,
      );
    } else {
      // Equal now: every machine must say so.
      let statuses = [];
      for (let i = 0; i < 3; i++) {
        statuses = await Promise.all(machines.map((m) => cycle(m)));
        if (statuses.every((s) => s.state === 'ok')) break;
      }
      for (const [i, s] of statuses.entries())
        if (s.state !== 'ok')
          problems.push(`${NAMES[i]} reports "${s.state}" (${s.detail}) with the libraries equal`);
      // And the window's indicator, where the open note shows one, says so too.
      for (const m of machines) {
        const label = await indicatorLabel(m, 'Synced');
        if (label !== null && label !== 'Synced')
          problems.push(`${m.name}'s window shows "${label}" with the libraries equal`);
      }
    }

    const conflicted = await server.conflicted();
    if (conflicted.length > 0)
      problems.push(
        `${conflicted.length} documents on the server hold conflicting revisions: ${conflicted.slice(0, 8).join(', ')}`,
      );

    figures.propagation = {
      count: latencies.length,
      p50: percentile(latencies, 50),
      p90: percentile(latencies, 90),
      missed: latencies.filter((x) => x === Infinity).length,
    };
    figures.traffic = {};
    for (const m of machines) figures.traffic[m.name] = await server.traffic(m.proxy);
    figures.memoryMiB = {};
    for (const m of machines) figures.memoryMiB[m.name] = m.peakMemoryMiB();
    for (const [name, mib] of Object.entries(figures.memoryMiB))
      if (mib >= MEMORY_LIMIT_MIB)
        problems.push(`${name} peaked at ${mib.toFixed(0)} MiB (limit ${MEMORY_LIMIT_MIB} MiB)`);

    for (const m of machines) {
      const status = await m.quit();
      if (status !== 0) problems.push(`${m.name} ended with status ${status}`);
    }
    const finals = await Promise.all(machines.map((m) => readLibrary(m.dataDir)));
    if (!finals.every((l) => sameLibrary(l, finals[0]))) {
      const diff = differences(finals, NAMES);
      problems.push(
        `the closed libraries differ on ${diff.count} records:\n  ${diff.shown.join('\n  ')}`,
      );
    }
    for (const [i, final] of finals.entries()) {
      const found = checkAgainstWrites(final, initial[i], log);
      if (found.length > 0)
        problems.push(
          `${NAMES[i]}'s library: ${found.length} faults:\n  ${found.slice(0, 12).join('\n  ')}`,
        );
    }
    figures.steps = log.length;
    figures.acknowledged = acked;
    // Kept for a look when something was wrong.
    if (problems.length === 0) for (const m of machines) m.remove();
    else {
      for (const m of machines) say(`${m.name}'s data directory: ${m.dataDir}`);
      const file = join(mkdtempSync(join(tmpdir(), 'vexalune-soak-')), 'steps.json');
      writeFileSync(file, JSON.stringify(log, null, 1));
      say(`every step and its answer: ${file}`);
    }
    return { seed: o.seed, problems, figures, log };
  } finally {
    await server.faults([]).catch(() => {});
    fleet?.stop();
    server.stop();
  }
}

export function describeFigures(f) {
  const s = (ms) => (ms === null || ms === undefined ? 'never' : `${(ms / 1000).toFixed(2)} s`);
  const mib = (n) => (n / (1 << 20)).toFixed(2);
  const lines = [
    `faults' end to agreement: ${s(f.agreementMs)}`,
    `edit propagation over a clean link (${f.propagation.count} arrivals, ${f.propagation.missed} missed): p50 ${s(f.propagation.p50)}, p90 ${s(f.propagation.p90)}`,
  ];
  for (const [name, t] of Object.entries(f.traffic))
    lines.push(
      `machine ${name}: ${t.requests} requests, ${mib(t.bytesUp)} MiB up, ${mib(t.bytesDown)} MiB down, peak memory ${f.memoryMiB[name].toFixed(0)} MiB`,
    );
  return lines;
}
