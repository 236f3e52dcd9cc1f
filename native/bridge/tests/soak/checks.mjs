// The agreed library held against what the stores acknowledged: every note
// and folder as the acknowledged write with the greatest updated time,
// nothing acknowledged missing, nothing extra, deleted folders gone unless
// something put in them elsewhere brings them back.
import { canonical } from '../../../shell/tests/e2e/app-session.mjs';
import { imageIds } from './library.mjs';

const NOTE_FIELDS = ['folderId', 'title', 'content', 'archivedAt', 'trashedAt', 'updatedAt'];
const noteKey = (s) => NOTE_FIELDS.map((f) => (f === 'content' ? s.content : canonical(s[f])));
const sameNote = (a, b) => canonical(noteKey(a)) === canonical(noteKey(b));
const describe = (s) => canonical(Object.fromEntries(NOTE_FIELDS.map((f) => [f, s[f]])));

// The writes each record received: the initial library's rows first, then
// the acknowledged steps.
function writesByRecord(initial, log) {
  const notes = new Map();
  const folders = new Map();
  const add = (map, id, write) => (map.get(id) ?? map.set(id, []).get(id)).push(write);
  for (const [id, state] of Object.entries(initial.notes))
    add(notes, id, { machine: 'initial', state });
  for (const [id, state] of Object.entries(initial.folders))
    add(folders, id, { machine: 'initial', state });
  for (const entry of log) {
    if (entry.note) {
      const state = entry.note.state && {
        ...entry.note.state,
        content: canonical(entry.note.state.content),
      };
      add(notes, entry.note.id, {
        machine: entry.machine,
        step: entry.step,
        state,
        ambiguous: entry.note.ambiguous,
      });
    }
    if (entry.folder)
      add(folders, entry.folder.id, { machine: entry.machine, state: entry.folder.state });
  }
  return { notes, folders };
}

// Whether an ambiguous write (its result unread) may be the one that shows.
function ambiguousMatch(write, final) {
  const { startedAt, endedAt } = write.ambiguous;
  if (final.updatedAt < startedAt - 5 || final.updatedAt > endedAt + 5) return false;
  const s = write.step;
  if (s.kind === 'move') return final.folderId === s.folderId;
  if (s.kind === 'archive') return (final.archivedAt !== null) === s.on;
  if (s.kind === 'trash') return (final.trashedAt !== null) === s.on;
  return false;
}

export function checkAgainstWrites(final, initial, log) {
  const problems = [];
  const { notes, folders } = writesByRecord(initial, log);

  for (const [id, writes] of notes) {
    const got = final.notes[id];
    if (!got) {
      problems.push(`note ${id} was acknowledged (${writes.at(-1).machine}) and is missing`);
      continue;
    }
    const exact = writes.filter((w) => w.state);
    const latest = Math.max(...exact.map((w) => w.state.updatedAt));
    const winners = exact.filter((w) => w.state.updatedAt === latest);
    if (winners.some((w) => sameNote(w.state, got))) continue;
    const later = writes.filter((w) => w.ambiguous && w.ambiguous.endedAt + 5 >= latest);
    if (later.some((w) => ambiguousMatch(w, got))) continue;
    problems.push(
      `note ${id} ends as ${describe(got)}, not as its latest acknowledged write ` +
        `(${winners.map((w) => `${w.machine} ${w.step?.kind ?? ''} ${describe(w.state)}`).join('; ')})`,
    );
  }
  for (const id of Object.keys(final.notes))
    if (!notes.has(id)) problems.push(`note ${id} was never acknowledged anywhere (made twice?)`);

  const deleted = new Map();
  for (const entry of log) if (entry.deletedFolder) deleted.set(entry.deletedFolder, entry.machine);
  // A folder something was put in, or under, on some machine: the rules keep
  // such a folder where a deletion meets it, and send it back to the others.
  const referenced = new Set();
  for (const writes of notes.values())
    for (const w of writes) if (w.state) referenced.add(w.state.folderId);
  for (const entry of log) if (entry.step?.kind === 'move') referenced.add(entry.step.folderId);
  for (const writes of folders.values())
    for (const w of writes) if (w.state.parentId) referenced.add(w.state.parentId);

  for (const [id, writes] of folders) {
    const got = final.folders[id];
    if (deleted.has(id)) {
      if (got && !referenced.has(id))
        problems.push(`folder ${id} deleted on ${deleted.get(id)} is back, with nothing put in it`);
      if (!got) continue;
    } else if (!got) {
      problems.push(`folder ${id} was acknowledged (${writes.at(-1).machine}) and is missing`);
      continue;
    }
    const latest = writes.reduce((a, b) => (b.state.updatedAt > a.state.updatedAt ? b : a));
    const want = { parentId: latest.state.parentId ?? null, name: latest.state.name };
    if (canonical(want) !== canonical({ parentId: got.parentId, name: got.name }))
      problems.push(`folder ${id} ends as ${canonical(got)}, not as ${canonical(latest.state)}`);
  }
  for (const id of Object.keys(final.folders))
    if (!folders.has(id)) problems.push(`folder ${id} was never acknowledged anywhere`);

  const pictures = new Map();
  for (const [id, a] of Object.entries(initial.attachments)) pictures.set(id, a.sha256);
  const unsaved = new Set();
  for (const entry of log)
    if (entry.attachment) {
      pictures.set(entry.attachment.id, entry.step.sha256);
      if (!entry.note) unsaved.add(entry.step.noteId);
    }
  for (const [id, sha256] of pictures) {
    const got = final.attachments[id];
    if (!got) problems.push(`attachment ${id} was acknowledged and is missing`);
    else if (got.sha256 !== sha256)
      problems.push(`attachment ${id} holds bytes ${got.sha256}, not ${sha256}`);
  }
  for (const id of Object.keys(final.attachments))
    if (!pictures.has(id)) problems.push(`attachment ${id} was never acknowledged anywhere`);

  // A picture in a note is linked to it. A link whose picture the content no
  // longer shows is allowed: a picture is added in three writes (attachment,
  // link, save), and a later write of another machine that was made between
  // the link and the save wins whole, with the link and without the picture.
  for (const [id, note] of Object.entries(final.notes)) {
    if (unsaved.has(id)) continue;
    const shown = imageIds(JSON.parse(note.content)).filter((a) => final.attachments[a]);
    const linked = final.links[id] ?? [];
    if (shown.every((a) => linked.includes(a))) continue;
    const by = (attachment) => log.find((e) => e.attachment?.id === attachment);
    const last = (notes.get(id) ?? [])
      .filter((w) => w.state)
      .reduce((a, b) => (b.state.updatedAt > a.state.updatedAt ? b : a), {
        state: { updatedAt: -1 },
      });
    problems.push(
      `note ${id} shows pictures ${canonical(shown)} but links ${canonical(linked)}; ` +
        `pictures added by ${shown.map((a) => `${by(a)?.machine ?? 'initial'} at ${by(a)?.endedAt ?? '?'}`).join(', ')}; ` +
        `latest write ${last.machine} ${last.step?.kind ?? ''} at ${last.state.updatedAt}`,
    );
  }
  return problems;
}
