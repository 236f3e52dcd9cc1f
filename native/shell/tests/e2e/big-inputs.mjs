// Inputs for the suites and benchmarks that drive the real window: a PNG of
// 2 × 2 and one of a chosen size, a long text, a library of many notes, a
// library file of hundreds of megabytes, and the memory of every process of
// the application.
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, openSync, readdirSync, readFileSync, writeSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';

export const PNG_2X2 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4zwAEIOI/kAAAG/ID/VxhF44AAAAASUVORK5CYII=',
  'base64',
);

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/**
 * The PNG file of an 8-bit RGB picture from its raw rows, each row a filter
 * byte and then `width` × 3 bytes.
 */
export function rgbPng(width, height, rows, deflateOptions = {}) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows, deflateOptions)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * A PNG `width` wide of noise (so that it does not compress) whose file is
 * close to `bytes` long: tall when the file is large, so that a picture cut
 * short shows only its top.
 */
export function noisePng(bytes, width = 800) {
  const row = 1 + width * 3;
  const height = Math.max(1, Math.round(bytes / row));
  const raw = randomBytes(row * height);
  for (let y = 0; y < height; y += 1) raw[y * row] = 0;
  return { png: rgbPng(width, height, raw, { level: 0 }), width, height };
}

/** About `chars` characters of prose in lines of a few sentences, numbered. */
export function longText(chars) {
  const lines = [];
  let length = 0;
  for (let i = 0; length < chars; i += 1) {
    const line = `Line ${i}: the quick brown fox jumps over the lazy dog, and then it rests a while.`;
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n');
}

/**
 * A library export of `count` short notes titled "Note <i>" in one folder
 * named `name` (its id the name in lower case), each body "Body of note <i>"
 * and `words`, with `extraNotes` (whole note records) after them; by default
 * the benchmarks' library. It uses nothing from outside, so that a page can
 * be handed its source.
 */
export function notesLibrary(
  count,
  extraNotes = [],
  now = Date.now(),
  { name = 'Bench', words = ' with some words to preview and search' } = {},
) {
  const folderId = name.toLowerCase();
  const notes = [];
  for (let i = 0; i < count; i += 1) {
    const text = `Body of note ${i}${words}`;
    notes.push({
      id: `${folderId}-${i}`,
      folderId,
      title: `Note ${i}`,
      content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] },
      contentVersion: 1,
      plainText: text,
      createdAt: 1700000000000 + i,
      updatedAt: 1700000000000 + i,
      revision: 1,
      archivedAt: null,
      trashedAt: null,
    });
  }
  notes.push(...extraNotes);
  return {
    schemaVersion: 1,
    contentVersion: 1,
    exportedAt: now,
    app: { name: 'Vexalune', version: '0.1.0' },
    folders: [
      {
        id: folderId,
        parentId: null,
        name,
        siblingOrder: 0,
        createdAt: now,
        updatedAt: now,
        protectedRole: null,
      },
    ],
    notes,
    attachments: [],
    noteAttachments: [],
  };
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

/**
 * Writes a library export of `notes` small notes and `attachments` pictures
 * of `attachmentBytes` random bytes each into `file`; gives its size and
 * the pictures' checksums.
 */
export function writeLibraryFile(file, { notes, attachments, attachmentBytes, folder }) {
  const fd = openSync(file, 'w');
  let size = 0;
  const out = (text) => {
    size += writeSync(fd, text);
  };
  const checksums = [];
  try {
    out('{"schemaVersion":1,"contentVersion":1,"exportedAt":1,');
    out('"app":{"name":"Vexalune","version":"0.1.0"},');
    out(
      `"folders":[{"id":"big","parentId":null,"name":${JSON.stringify(folder)},"siblingOrder":0,"createdAt":1,"updatedAt":1,"protectedRole":null}],`,
    );
    out('"attachments":[');
    for (let i = 0; i < attachments; i += 1) {
      const bytes = randomBytes(attachmentBytes);
      checksums.push(sha256(bytes));
      out(
        `${i ? ',' : ''}{"id":"a${i}","originalName":"picture-${i}.png","mediaType":"image/png","byteLength":${bytes.length},"createdAt":1,"checksum":"${checksums[i]}","dataBase64":"${bytes.toString('base64')}"}`,
      );
    }
    out('],"notes":[');
    let batch = '';
    for (let i = 0; i < notes; i += 1) {
      const content = `{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Body of note ${i}, a few words long."}]}]}`;
      batch += `${i ? ',' : ''}{"id":"n${i}","folderId":"big","title":"Note ${i}","content":${content},"contentVersion":1,"plainText":"","createdAt":2,"updatedAt":3,"revision":1,"archivedAt":null,"trashedAt":null}`;
      if (batch.length > 1 << 20) {
        out(batch);
        batch = '';
      }
    }
    out(batch);
    out('],"noteAttachments":[');
    for (let i = 0; i < Math.min(attachments, notes); i += 1) {
      out(`${i ? ',' : ''}{"noteId":"n${i}","attachmentId":"a${i}"}`);
    }
    out(']}');
  } finally {
    closeSync(fd);
  }
  return { size, checksums };
}

/** `pid` and every process below it. */
export function processTree(pid) {
  const parent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [child, of] of parent) if (of === tree[i]) tree.push(child);
  }
  return tree;
}

/** A process's field of /proc/PID/status in bytes (VmHWM, VmRSS), 0 when gone. */
export function statusBytes(pid, field) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const match = status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

/** Each process of the application with its name and peak resident memory. */
export function peakMemory(appPid) {
  return processTree(appPid).map((pid) => {
    let name = '';
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      // Gone meanwhile.
    }
    return { pid, name, peak: statusBytes(pid, 'VmHWM') };
  });
}

/**
 * In the page: records the gaps between animation frames until
 * `window.__frames.stop()`; `window.__frames.longest` is the longest, and
 * `window.__frames.longestBefore(t)` the longest of the frames that began
 * before the time `t` (performance.now()).
 */
export const FRAME_PROBE = `
  const frames = { longest: 0, gaps: [], starts: [], running: true, last: performance.now() };
  frames.stop = () => { frames.running = false; };
  frames.longestBefore = (t) =>
    Math.max(0, ...frames.gaps.filter((_, i) => frames.starts[i] < t));
  const tick = (now) => {
    const gap = now - frames.last;
    frames.starts.push(frames.last);
    frames.last = now;
    frames.gaps.push(gap);
    if (gap > frames.longest) frames.longest = gap;
    if (frames.running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__frames = frames;
  return null;`;
