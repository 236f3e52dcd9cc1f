// What the benchmarks that drive the real application share: the build they
// run, its environment, percentiles and the generated library.
import { join, resolve } from 'node:path';
import { notesLibrary } from '../native/shell/tests/e2e/big-inputs.mjs';

export const build = resolve(process.env.BUILD_DIR ?? 'build');
process.env.VEXALUNE_BINARY ??= join(build, 'vexalune');
process.env.GSETTINGS_BACKEND ??= 'memory';
process.env.WEBKIT_DISABLE_DMABUF_RENDERER ??= '1';

export const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
export const ms = (x) => `${x.toFixed(1)} ms`;

// Page scripts here may run for minutes; the client's default limit is 30 s.
export const longAsync = (s, script, ...args) =>
  s.req('POST', '/execute/async', { script, args }, 900000);

// Runs `fn` on a new session of `driver` on the library in `dir`, its page
// scripts allowed `scriptMs`; answers what `fn` answers. The application is
// ended after it, so that the next launch on this library finds no instance
// still running.
export async function onLibrary(driver, dir, fn, scriptMs = 600000) {
  const session = await driver.launch({ dataDir: dir });
  try {
    await session.setScriptTimeout(scriptMs);
    return await fn(session);
  } finally {
    await session.quit().catch(() => {});
    await session.endApplication().catch(() => {});
  }
}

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
// `extraNotes` (full note records) after them; a page can be handed its source.
export const benchLibrary = notesLibrary;
