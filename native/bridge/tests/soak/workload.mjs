// The random workload of one instance: it reads what its own library holds,
// draws a step (seeded), runs it in the page and records what the store
// acknowledged.
import { createHash } from 'node:crypto';
import { query } from './library.mjs';
import { smallPng } from './png.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const WEIGHTS = {
  edit: 30,
  createNote: 10,
  move: 12,
  archive: 8,
  trash: 8,
  addPicture: 7,
  createFolder: 6,
  deleteFolder: 6,
};

// What the instance's library holds now, read from its file while it runs.
async function liveModel(dataDir) {
  const all = await query(
    dataDir,
    `SELECT 'n' AS k, id, folder_id AS ref, archived_at AS a, trashed_at AS t, NULL AS role FROM notes
     UNION ALL SELECT 'f', id, parent_id, NULL, NULL, protected_role FROM folders`,
  );
  const notes = all.filter((r) => r.k === 'n');
  const folders = all.filter((r) => r.k === 'f');
  const used = new Set(all.map((r) => r.ref).filter(Boolean));
  return {
    notes,
    folders,
    emptyFolders: folders.filter((f) => f.role === null && !used.has(f.id)),
  };
}

// The next step for this instance, or null when its library offers none.
function drawStep(random, model, { reserved, counter }) {
  const notes = model.notes.filter((n) => !reserved.has(n.id));
  const kind = random.weighted({
    ...WEIGHTS,
    deleteFolder: model.emptyFolders.length > 0 ? WEIGHTS.deleteFolder : 0,
  });
  const text = () => `${random.words(random.int(2, 8))} ${counter.next()}`;
  const note = () => random.pick(notes);
  const folder = () => random.pick(model.folders);
  if (notes.length === 0 && kind !== 'createFolder' && kind !== 'createNote') return null;
  switch (kind) {
    case 'edit':
      return { kind, noteId: note().id, title: text(), text: text() };
    case 'createNote':
      return { kind, folderId: folder().id, title: text(), text: text() };
    case 'move':
      return { kind, noteId: note().id, folderId: folder().id };
    case 'archive': {
      const n = note();
      return { kind, noteId: n.id, on: n.a === null };
    }
    case 'trash': {
      const n = note();
      return { kind, noteId: n.id, on: n.t === null };
    }
    case 'addPicture': {
      const bytes = smallPng(random);
      return {
        kind,
        noteId: note().id,
        name: `picture-${counter.next()}.png`,
        bytesBase64: bytes.toString('base64'),
        sha256: createHash('sha256').update(bytes).digest('hex'),
      };
    }
    case 'createFolder': {
      const parent = random.chance(0.4) ? folder() : null;
      return { kind, name: `Folder ${counter.next()}`, parentId: parent?.id ?? null };
    }
    case 'deleteFolder':
      return { kind, folderId: random.pick(model.emptyFolders).id };
    default:
      throw new Error(`no step ${kind}`);
  }
}

// Runs steps on `instance` until `until()` is true; every answer goes to `log`.
export async function runWorkload(instance, random, { until, log, reserved, counter, pauseMs }) {
  while (!until()) {
    const model = await liveModel(instance.dataDir);
    const step = drawStep(random, model, { reserved, counter });
    if (step) {
      const startedAt = Date.now();
      const answer = await instance.step(step);
      // The picture's bytes stay out of the log; their digest is in it.
      const kept = { ...step, bytesBase64: undefined };
      log.push({ machine: instance.name, startedAt, endedAt: Date.now(), step: kept, ...answer });
    }
    await sleep(random.int(pauseMs[0], pauseMs[1]));
  }
}
