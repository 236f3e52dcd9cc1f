// What the benchmarks that drive the real application share: the build they
// run, its environment, percentiles and the generated library.
import { join, resolve } from 'node:path';

export const build = resolve(process.env.BUILD_DIR ?? 'build');
process.env.VEXALUNE_BINARY ??= join(build, 'vexalune');
process.env.GSETTINGS_BACKEND ??= 'memory';
process.env.WEBKIT_DISABLE_DMABUF_RENDERER ??= '1';

export const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
export const ms = (x) => `${x.toFixed(1)} ms`;

// Page-side method of `window.__bench`: edits the open note's title to end in
// `suffix` and the tag, waits until that save is done, and resolves with the
// open note's id. The suffix of an earlier edit is replaced, not repeated.
export const editOpenNoteHelper = (suffix) => `
  async editOpenNote(tag) {
    const suffix = ${JSON.stringify(suffix)};
    const title = document.querySelector('textarea.doc-title');
    const id = document.querySelector('.pane.list .row.note.on')?.getAttribute('data-note-id');
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    const at = title.value.lastIndexOf(suffix);
    const kept = at >= 0 && /^\\w+$/.test(title.value.slice(at + suffix.length)) ? title.value.slice(0, at) : title.value;
    setter.call(title, kept + suffix + tag);
    title.dispatchEvent(new Event('input', { bubbles: true }));
    while (document.querySelector('.status.saved')) await new Promise((r) => setTimeout(r, 5));
    while (!document.querySelector('.status.saved')) await new Promise((r) => setTimeout(r, 5));
    return id;
  },`;

// A portable library of `count` notes titled "Note <i>" in one folder, with
// `extraNotes` (full note records) after them.
export function benchLibrary(count, extraNotes = [], now = Date.now()) {
  const folder = {
    id: 'bench',
    parentId: null,
    name: 'Bench',
    siblingOrder: 0,
    createdAt: now,
    updatedAt: now,
    protectedRole: null,
  };
  const notes = [];
  for (let i = 0; i < count; i += 1) {
    const text = `Body of note ${i} with some words to preview and search`;
    notes.push({
      id: `bench-${i}`,
      folderId: 'bench',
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
    folders: [folder],
    notes,
    attachments: [],
    noteAttachments: [],
  };
}
