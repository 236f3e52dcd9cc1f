// A library file read with the sqlite3 tool into one comparable form: folders
// with parent and name, notes with folder, title, content, archive and trash
// state, attachments with the digest of their file's bytes, and the links.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { canonical } from '../../../shell/tests/e2e/app-session.mjs';

const run = promisify(execFile);

// One query in one read, so that the four tables are read at one moment;
// a writer's lock is waited for.
export async function query(dataDir, sql) {
  const { stdout } = await run(
    'sqlite3',
    ['-cmd', '.timeout 10000', '-json', join(dataDir, 'vexalune.db'), sql],
    { maxBuffer: 256 << 20 },
  );
  return stdout.trim() === '' ? [] : JSON.parse(stdout);
}

const table = (from, columns) =>
  `(SELECT json_group_array(json_object(${columns.map((c) => `'${c}', ${c}`).join(', ')})) FROM ${from}) AS ${from}`;

export function contentKey(json) {
  try {
    return canonical(JSON.parse(json));
  } catch {
    return `unreadable ${json}`;
  }
}

// Attachment ids of the image nodes of a document, sorted.
export function imageIds(content) {
  const ids = new Set();
  const walk = (node) => {
    if (!node || typeof node !== 'object') return;
    if (node.type === 'image' && typeof node.attrs?.attachmentId === 'string')
      ids.add(node.attrs.attachmentId);
    for (const child of node.content ?? []) walk(child);
  };
  walk(content);
  return [...ids].sort();
}

export async function readLibrary(dataDir) {
  const [read] = await query(
    dataDir,
    `SELECT ${[
      table('folders', ['id', 'parent_id', 'name', 'updated_at']),
      table('notes', [
        'id',
        'folder_id',
        'title',
        'content_json',
        'archived_at',
        'trashed_at',
        'updated_at',
      ]),
      table('attachments', [
        'id',
        'original_name',
        'media_type',
        'byte_length',
        'owned_relative_path',
        'checksum',
      ]),
      table('note_attachments', ['note_id', 'attachment_id']),
    ].join(', ')}`,
  );
  const [folders, notes, attachments, links] = [
    read.folders,
    read.notes,
    read.attachments,
    read.note_attachments,
  ].map((j) => JSON.parse(j));
  const library = { folders: {}, notes: {}, attachments: {}, links: {} };
  for (const f of folders)
    library.folders[f.id] = { parentId: f.parent_id, name: f.name, updatedAt: f.updated_at };
  for (const n of notes)
    library.notes[n.id] = {
      folderId: n.folder_id,
      title: n.title,
      content: contentKey(n.content_json),
      archivedAt: n.archived_at,
      trashedAt: n.trashed_at,
      updatedAt: n.updated_at,
    };
  for (const a of attachments) {
    let sha256 = null;
    if (a.owned_relative_path) {
      try {
        const bytes = await readFile(join(dataDir, a.owned_relative_path));
        sha256 = createHash('sha256').update(bytes).digest('hex');
      } catch {
        sha256 = 'no file';
      }
    }
    library.attachments[a.id] = {
      originalName: a.original_name,
      mediaType: a.media_type,
      byteLength: a.byte_length,
      checksum: a.checksum,
      sha256,
    };
  }
  for (const l of links) (library.links[l.note_id] ??= []).push(l.attachment_id);
  for (const list of Object.values(library.links)) list.sort();
  return library;
}

const KINDS = ['folders', 'notes', 'attachments', 'links'];

// What must be equal between machines: everything but the updated times,
// which an untouched demo library keeps from its own machine (it is never
// sent). The times of what was written are checked against the writes.
function comparable(kind, record) {
  if (record === undefined) return '-';
  if (kind !== 'folders' && kind !== 'notes') return canonical(record);
  const rest = { ...record };
  delete rest.updatedAt;
  return canonical(rest);
}

// The records on which the libraries differ, each with what every library
// holds ("-" for none); at most `limit` of them.
export function differences(libraries, names, limit = 12) {
  const found = [];
  for (const kind of KINDS) {
    const ids = new Set(libraries.flatMap((l) => Object.keys(l[kind])));
    for (const id of [...ids].sort()) {
      const values = libraries.map((l) => comparable(kind, l[kind][id]));
      if (values.every((v) => v === values[0])) continue;
      const shown = values.map(
        (v, i) => `${names[i]} ${v.length > 300 ? v.slice(0, 300) + '…' : v}`,
      );
      found.push(`${kind} ${id}: ${shown.join(' | ')}`);
    }
  }
  return { count: found.length, shown: found.slice(0, limit) };
}

export const sameLibrary = (a, b) => differences([a, b], ['', ''], 0).count === 0;
