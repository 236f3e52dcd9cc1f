// End-to-end tests of the shell against the real application under Xvfb,
// driven through WebKitWebDriver. Every session runs on a fresh data
// directory.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { launched as launchedWith, suiteDriver } from './app-session.mjs';

const CSP =
  "default-src 'self'; img-src 'self' asset: http://asset.localhost blob: data:; " +
  "style-src 'self' 'unsafe-inline'; script-src 'self'";

const EMPTY_LIBRARY = {
  schemaVersion: 1,
  contentVersion: 1,
  exportedAt: 0,
  app: { name: 'Vexalune', version: '0.1.0' },
  folders: [],
  notes: [],
  attachments: [],
  noteAttachments: [],
};

const driver = suiteDriver();

const launched = (fn) => launchedWith(driver, fn);

// Page script: `bulkLibrary(count, idPrefix, title)` builds a portable library
// of empty notes in the Inbox, `byTitle` is the query of all notes by title,
// and `note(name)` records the order answers settle in (into `order`).
const BULK_LIBRARY = `
  const doc = { type: 'doc', content: [{ type: 'paragraph' }] };
  const bulkLibrary = (count, idPrefix, title) => {
    const notes = [];
    for (let i = 0; i < count; i++) {
      notes.push({ id: idPrefix + i, folderId: 'inbox', title: title(i), content: doc,
        contentVersion: 1, plainText: '', createdAt: 1, updatedAt: 1, archivedAt: null,
        trashedAt: null, revision: 1 });
    }
    return { schemaVersion: 1, contentVersion: 1, exportedAt: 0,
      app: { name: 'Vexalune', version: '0.1.0' }, folders: [], notes, attachments: [],
      noteAttachments: [] };
  };
  const byTitle = { scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } };
  const order = [];
  const note = (name) => (v) => { order.push(name); return v; };`;

// Runs `body` in the page of a new session (launched with `options`) after
// vx_initialize, as an async function that may use BULK_LIBRARY's names and
// `shell`; answers what it returns, or { failed } with the message it threw.
async function inPage(body, options) {
  let result;
  await launchedWith(
    driver,
    async (s) => {
      await s.invoke('vx_initialize');
      result = await s.executeAsync(`
        const done = arguments[0];
        const shell = window.vexaluneShell;${BULK_LIBRARY}
        (async () => {${body}
        })().then(done, (e) => done({ failed: String((e && e.message) || e) }));`);
    },
    options,
  );
  return result;
}

function rejection(reply) {
  assert.equal(reply.ok, false, `expected a rejection, got ${JSON.stringify(reply)}`);
  return reply.error;
}

describe('start-up', () => {
  it('loads the page from the embedded files with the policy header', async () => {
    await launched(async (s) => {
      assert.equal(s.capabilities.browserName, 'Vexalune');
      assert.equal(await s.url(), 'vexalune://localhost/index.html');
      assert.equal(await s.execute('return window.vexaluneShell.window.label'), 'main');
      // The main window's page area is 1200 x 800.
      assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [1200, 800]);
      // It cannot be made smaller than 900 x 600 (the page's size, title bar aside).
      await s.req('POST', '/window/rect', { width: 300, height: 200 });
      assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [900, 600]);
      const served = await s.executeAsync(`
        const done = arguments[0];
        Promise.all(['/index.html', '/assets/no-such-file.js', '/'].map(async (p) => {
          const r = await fetch(p);
          return { status: r.status, type: r.headers.get('content-type'),
                   csp: r.headers.get('content-security-policy'), text: await r.text() };
        })).then(done, (e) => done(String(e)));`);
      const [page, missing, root] = served;
      assert.equal(page.status, 200);
      assert.match(page.type, /^text\/html/);
      assert.equal(page.csp, CSP);
      // A path the table does not hold gets the page.
      assert.equal(missing.text, page.text);
      assert.match(missing.type, /^text\/html/);
      assert.equal(root.text, page.text);
      // A module script of the page ran under that policy.
      const scripts = await s.execute(
        "return Array.from(document.scripts).map((e) => e.src).filter((src) => src.includes('/assets/'))",
      );
      assert.ok(scripts.length > 0, 'the page loads its bundle');
      const bundle = await s.executeAsync(
        'const done = arguments[1]; fetch(arguments[0]).then((r) => done(r.headers.get("content-type")), (e) => done(String(e)));',
        scripts[0],
      );
      assert.match(bundle, /^text\/javascript/);
    });
  });

  it('answers sync status at once and store commands only after vx_initialize', async () => {
    await launched(async (s) => {
      // No sync server is configured: sync switches off right after start,
      // before or after this first answer.
      const off = {
        state: 'off',
        detail: '',
        lastSuccessAt: null,
        pushed: 0,
        applied: 0,
      };
      let status = await s.invoke('vx_sync_status');
      assert.ok(status.ok);
      if (status.value.state === '') {
        assert.deepEqual(status.value, { ...off, state: '', detail: '' });
      }
      for (let i = 0; i < 100 && status.value.state !== 'off'; i += 1) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        status = await s.invoke('vx_sync_status');
      }
      assert.deepEqual(
        { ...status, value: { ...status.value, detail: '' } },
        { ok: true, value: off },
      );
      assert.match(
        status.value.detail,
        /^vxck_init: no sync server is configured: set url= and user= in \/.*\/sync\.ini and the password in the keyring$/,
      );
      assert.deepEqual(await s.invoke('vx_sync_now'), { ok: true, value: null });
      assert.deepEqual(rejection(await s.invoke('vx_counts')), {
        code: 'persistence',
        message: 'Database not initialized',
      });
      // The attachment checks come before the lock.
      const bad = rejection(
        await s.invoke('vx_add_attachment', {
          payload: { originalName: 'a', mediaType: 'b', bytesBase64: 'AQI' },
        }),
      );
      assert.equal(bad.code, 'validation');
      assert.match(bad.message, /^Invalid base64: /);
      // Nothing in the data directory yet but the owner lock.
      assert.deepEqual(readdirSync(s.dataDir), ['vexalune.lock']);
    });
  });

  it('vx_initialize opens the library and seeds the demo library once', async () => {
    await launched(async (s) => {
      const first = await s.invoke('vx_initialize');
      assert.equal(first.ok, true);
      assert.equal(typeof first.value, 'string');
      assert.ok(first.value.includes(join(s.dataDir, 'vexalune.db')), first.value);
      assert.ok(existsSync(join(s.dataDir, 'vexalune.db')));
      const second = await s.invoke('vx_initialize');
      assert.deepEqual(second, first);
      const folders = await s.invoke('vx_list_folders');
      assert.ok(folders.value.some((f) => f.id === 'inbox' && f.protectedRole === 'inbox'));
      const notes = await s.invoke('vx_list_notes', {
        payload: { query: { scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } } },
      });
      const ids = notes.value.map((n) => n.id).sort();
      assert.deepEqual(ids, [
        'seed-note-1',
        'seed-note-2',
        'seed-note-3',
        'seed-note-4',
        'seed-note-5',
        'seed-note-6',
      ]);
      assert.deepEqual(await s.invoke('vx_describe_location'), first);
    });
  });
});

describe('dispatcher refusals', () => {
  it('refuses unknown names and unreadable payloads with plain texts', async () => {
    await launched(async (s) => {
      await s.invoke('vx_initialize');
      const folders = await s.invoke('vx_list_folders');
      const cases = [
        ['vx_Counts', { payload: {} }, 'Command vx_Counts not found'],
        ['vx_counts ', undefined, 'Command vx_counts  not found'],
        [
          'vx_get_note',
          undefined,
          'invalid args `payload` for command `vx_get_note`: command vx_get_note missing required key payload',
        ],
        [
          'vx_get_note',
          { id: 'seed-note-1' },
          'invalid args `payload` for command `vx_get_note`: command vx_get_note missing required key payload',
        ],
        [
          'vx_set_trashed',
          { payload: { noteId: 'seed-note-1', trashed: 1 } },
          'invalid args `payload` for command `vx_set_trashed`: invalid type: integer `1`, expected a boolean',
        ],
        [
          'vx_create_folder',
          { payload: ['Only a name'] },
          'invalid args `payload` for command `vx_create_folder`: invalid length 1, expected struct CreateFolderPayload with 2 elements',
        ],
        [
          'vx_create_folder',
          { payload: ['a', null, 'extra'] },
          'invalid args `payload` for command `vx_create_folder`: invalid length 3, expected fewer elements in array',
        ],
        [
          'vx_create_folder',
          { payload: 'Name' },
          'invalid args `payload` for command `vx_create_folder`: invalid type: string "Name", expected struct CreateFolderPayload',
        ],
        [
          'vx_move_note',
          { payload: {} },
          'invalid args `payload` for command `vx_move_note`: missing field `noteId`',
        ],
        [
          'vx_move_folder',
          { payload: { folderId: 'inbox', parentId: null, index: 2.5 } },
          'invalid args `payload` for command `vx_move_folder`: invalid type: floating point `2.5`, expected i64',
        ],
        // A page number past the signed 64-bit range (JSON.stringify rounds it).
        [
          'vx_reorder_folder',
          { payload: { folderId: 'inbox', index: 2 ** 63 } },
          'invalid args `payload` for command `vx_reorder_folder`: invalid value: integer `9223372036854776000`, expected i64',
        ],
        [
          'vx_save_preferences',
          { payload: {} },
          'invalid args `payload` for command `vx_save_preferences`: missing field `prefs`',
        ],
        [
          'vx_import_library',
          { payload: { library: EMPTY_LIBRARY, options: 'remap' } },
          'invalid args `payload` for command `vx_import_library`: invalid type: string "remap", expected struct ImportOptions',
        ],
      ];
      for (const [command, args, text] of cases) {
        assert.equal(rejection(await s.invoke(command, args)), text, command);
      }
      // The exact integer one past i64, in the message text itself.
      const past = await s.executeAsync(`const done = arguments[0];
        window.webkit.messageHandlers.vexalune.postMessage(
          '{"kind":"invoke","command":"vx_reorder_folder","args":{"payload":{"folderId":"inbox","index":9223372036854775808}}}')
          .then((v) => done({ ok: true, v }), (e) => done(JSON.parse(e.message)));`);
      assert.equal(
        past,
        'invalid args `payload` for command `vx_reorder_folder`: invalid value: integer `9223372036854775808`, expected i64',
      );
      // Arguments sent as bytes.
      const raw = await s.executeAsync(`const done = arguments[0];
        window.vexaluneShell.invoke('vx_get_note', new Uint8Array([1, 2])).then((v) => done({ ok: true, v }), (e) => done(e));`);
      assert.equal(
        raw,
        'invalid args `payload` for command `vx_get_note`: command vx_get_note expected a value for key payload but the IPC call used a bytes payload',
      );
      // Outside input nested past the reader's limit, and text that is not JSON.
      const malformed = await s.executeAsync(`const done = arguments[0];
        let deep = null;
        for (let i = 0; i < 5000; i++) deep = [deep];
        const post = (m) => window.webkit.messageHandlers.vexalune.postMessage(m)
          .then(() => 'accepted', (e) => JSON.parse(e.message));
        Promise.all([
          window.vexaluneShell.invoke('vx_save_preferences', { payload: { prefs: deep } }).then(() => 'accepted', (e) => e),
          post('{"kind":"invoke","command":'),
          post(42),
          window.vexaluneShell.invoke('vx_get_note', { payload: { id: 1n } }).then(() => 'accepted', (e) => e),
        ]).then(done);`);
      assert.match(malformed[0], /^Malformed IPC message: parse error at line 1, column \d+: /);
      assert.match(malformed[1], /^Malformed IPC message: /);
      assert.equal(malformed[2], 'Malformed IPC message');
      assert.match(malformed[3], /^Arguments cannot be sent: /);
      assert.deepEqual(await s.invoke('vx_get_preferences'), { ok: true, value: null });
      // None of the refused calls wrote anything.
      assert.deepEqual(await s.invoke('vx_list_folders'), folders);
    });
  });

  it('rejects with the NativeError object and replies null where the Parts say', async () => {
    await launched(async (s) => {
      await s.invoke('vx_initialize');
      const conflict = rejection(
        await s.invoke('vx_save_note', {
          payload: {
            noteId: 'seed-note-1',
            expectedRevision: 5,
            title: 't',
            content: { type: 'doc' },
          },
        }),
      );
      assert.deepEqual(conflict, {
        actualRevision: 1,
        code: 'revision-conflict',
        expectedRevision: 5,
        message: 'Revision conflict for note seed-note-1: expected 5, found 1',
        noteId: 'seed-note-1',
      });
      // The object arrives with its keys in ascending order (read in the page:
      // WebDriver's own serialisation does not keep the order).
      const keys = await s.executeAsync(`const done = arguments[0];
        window.vexaluneShell.invoke('vx_save_note', { payload: { noteId: 'seed-note-1', expectedRevision: 9, title: '', content: null } })
          .then(() => done('saved'), (e) => done(Object.keys(e)));`);
      assert.deepEqual(keys, ['actualRevision', 'code', 'expectedRevision', 'message', 'noteId']);
      const missing = rejection(await s.invoke('vx_delete_folder', { payload: { id: 'nope' } }));
      assert.deepEqual(missing, { code: 'not-found', message: 'Folder nope not found' });
      assert.deepEqual(await s.invoke('vx_get_note', { payload: { id: 'no-such-note' } }), {
        ok: true,
        value: null,
      });
      const created = await s.invoke('vx_create_folder', {
        payload: { name: 'Work', parentId: null, color: 'x' },
      });
      assert.equal(created.ok, true);
      assert.equal(created.value.name, 'Work');
      assert.equal(created.value.parentId, null);
      assert.deepEqual(await s.invoke('vx_delete_folder', { payload: [created.value.id] }), {
        ok: true,
        value: null,
      });
      const saved = await s.invoke('vx_save_note', {
        payload: ['seed-note-1', 1, 'Renamed', { type: 'doc', content: [] }],
      });
      assert.equal(saved.value.revision, 2);
      const note = await s.invoke('vx_get_note', { payload: { id: 'seed-note-1' } });
      assert.equal(note.value.title, 'Renamed');
      assert.deepEqual(note.value.content, { content: [], type: 'doc' });
      const blank = await s.invoke('vx_create_note', { payload: { folderId: 'inbox' } });
      assert.equal(blank.value.title, '');
      assert.deepEqual(blank.value.content, { content: [{ type: 'paragraph' }], type: 'doc' });
    });
  });
});

describe('documents and the texts that carry them', () => {
  it('round-trips notes nested 125 and 128 levels through export and the import command', async () => {
    // Built and measured in the page: WebDriver carries no value this deep.
    const result = await inPage(`
        const doc = (depth) => {
          let inner = [];
          for (let i = 2; i < depth; i++) inner = [inner];
          return { type: 'doc', content: inner };
        };
        const depthOf = (v) =>
          v !== null && typeof v === 'object'
            ? 1 + Math.max(0, ...Object.values(v).map(depthOf))
            : 0;
        for (const depth of [125, 128]) {
          const payload = { folderId: 'inbox', title: 'Deep ' + depth, content: doc(depth) };
          await shell.invoke('vx_create_note', { payload });
        }
        const deeper = await shell
          .invoke('vx_create_note', { payload: { folderId: 'inbox', content: doc(129) } })
          .then(() => 'created', (e) => e.message);
        const library = await shell.invoke('vx_export_library');
        const report = await shell.invoke('vx_import_library', { payload: { library } });
        const depths = [];
        for (const id of Object.values(report.idMap)) {
          const note = await shell.invoke('vx_get_note', { payload: { id } });
          if (note && note.title.startsWith('Deep')) depths.push(depthOf(note.content));
        }
        return { deeper, imported: report.importedNotes, depths: depths.sort() };
`);
    assert.deepEqual(result, {
      deeper: 'JSON error: nesting deeper than 128 levels',
      imported: 8,
      depths: [125, 128],
    });
  });

  it('quote at most 200 characters of an offending value', async () => {
    const texts = await inPage(`
        const refusal = (command, payload) =>
          shell.invoke(command, { payload }).then(
            () => 'accepted',
            (e) => (typeof e === 'string' ? e : e.message),
          );
        return [
          await refusal('vx_get_note', { id: 'x'.repeat(4 << 20) + '\\ud800' }),
          await refusal('vx_move_note', { noteId: 'n'.repeat(300), folderId: 'inbox' }),
        ];`);
    assert.equal(
      texts[0],
      'Malformed IPC message: parse error at line 1, column ' +
        texts[0].match(/column (\d+)/)[1] +
        ': syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be ' +
        'followed by U+DC00..U+DFFF; last read: \'"' +
        'x'.repeat(199) +
        "\u2026'",
    );
    assert.equal(texts[1], 'Note ' + 'n'.repeat(200) + '\u2026 not found');
  });
});

describe('shell operations', () => {
  it('keeps the page on the scheme and refuses new windows', async () => {
    await launched(async (s) => {
      await s.req('POST', '/timeouts', { pageLoad: 2000 });
      await s.navigate('http://127.0.0.1:9/').catch(() => {});
      // WebDriver counts the refused navigation as pending a while longer
      // (seconds on a busy machine): its address waits for it.
      await s.req('POST', '/timeouts', { pageLoad: 30000 });
      assert.equal(await s.url(), 'vexalune://localhost/index.html');
      // The page starts the navigation on its next turn; a shell call sent
      // after that turn is answered only once the shell has decided on it, and
      // WebDriver's address waits for a navigation that was let through.
      await s.executeAsync(`const done = arguments[0];
        location.href = 'https://example.invalid/';
        setTimeout(() => window.vexaluneShell.window.title().then(() => done(null)), 0);`);
      assert.equal(await s.url(), 'vexalune://localhost/index.html');
      await s.execute("window.open('https://example.invalid/'); return null");
      await s.roundTrip();
      assert.equal((await s.windowHandles()).length, 1);
      const refused = await s.executeAsync(`const done = arguments[0];
        window.vexaluneShell.openUrl('file:///etc/passwd').then(() => done('opened'), (e) => done(e));`);
      assert.match(refused, /^Refusing to open URL file:\/\/\/etc\/passwd/);
    });
  });

  it('sets the title and delivers events addressed to the window', async () => {
    await launched(async (s) => {
      const result = await s.executeAsync(`const done = arguments[0];
        const shell = window.vexaluneShell;
        const seen = [];
        const stop = shell.listen('test:ping', (e) => seen.push(e.payload));
        // Events reach the page in the order they were sent: once a later
        // mark has arrived, every earlier event that was coming has too.
        let marked = () => {};
        shell.listen('test:mark', () => marked());
        const mark = () => new Promise((resolve) => {
          marked = resolve;
          shell.emit('test:mark', null);
        });
        (async () => {
          await shell.window.setTitle('Titled');
          const title = await shell.window.title();
          const scale = await shell.window.scaleFactor();
          await shell.emit('test:ping', { n: 1 });
          await mark();
          stop();
          await shell.emit('test:ping', { n: 2 });
          await mark();
          const bad = await shell.emit('bad name', 1).then(() => 'sent', (e) => e);
          done({ title, scale, seen, bad });
        })().catch((e) => done({ error: String(e) }));`);
      assert.deepEqual(result, {
        title: 'Titled',
        scale: 1,
        seen: [{ n: 1 }],
        bad: 'Invalid event name',
      });
    });
  });
});

describe('store worker', () => {
  it('answers shell operations while a long store command runs and store commands in order', async () => {
    const result = await inPage(`
        const library = bulkLibrary(30000, 'bulk-', (i) => 'Bulk ' + i);
        const imported = shell.invoke('vx_import_library', { payload: { library } }).then(note('import'));
        const title = shell.window.title().then(note('title'));
        const saved = shell
          .invoke('vx_save_note', { payload: ['seed-note-1', 1, 'Saved before the list', doc] })
          .then(note('save'));
        const listed = shell
          .invoke('vx_list_notes', { payload: { query: byTitle } })
          .then(note('list'));
        const [report, , , rows] = await Promise.all([imported, title, saved, listed]);
        const again = await fetch('/ipc-reply/1').then((r) => 'served ' + r.status, () => 'refused');
        return {
          order,
          imported: report.importedNotes,
          rows: rows.length,
          saved: rows.find((r) => r.id === 'seed-note-1').title,
          again,
        };`);
    assert.deepEqual(result, {
      // The title comes back while the import still runs; the store
      // commands answer in the order they were sent.
      order: ['title', 'import', 'save', 'list'],
      imported: 30000,
      rows: 30006,
      saved: 'Saved before the list',
      // The whole list came as a held reply, which is served only once.
      again: 'refused',
    });
  });

  it('reads a large call in its store turn, answering shell operations meanwhile in their order', async () => {
    const result = await inPage(`
        const library = bulkLibrary(30000, 'large-', (i) => 'Large ' + i);
        const post = (m) => window.webkit.messageHandlers.vexalune.postMessage(m);
        // Events reach the page in the order they were sent: once the mark
        // has arrived, every earlier event has too.
        const seen = [];
        let marked = () => {};
        const mark = new Promise((resolve) => { marked = resolve; });
        shell.listen('test:sent', (e) => (e.payload === 'mark' ? marked() : seen.push(e.payload.length)));
        const imported = shell.invoke('vx_import_library', { payload: { library } }).then(note('import'));
        // A large call cut short: refused once the store reaches it.
        const refused = post('{"kind":"invoke","command":"vx_save_note","args":{"payload":"' + 'x'.repeat(100000))
          .then(note('accepted'), (e) => { order.push('refused'); return JSON.parse(e.message); });
        const title = shell.window.title().then(note('title'));
        // Large shell operations stay on the GTK thread, in their order.
        shell.emit('test:sent', 'y'.repeat(100000));
        shell.emit('test:sent', 'z');
        const saved = shell
          .invoke('vx_save_note', { payload: ['seed-note-1', 1, 'Saved after the import', doc] })
          .then(note('save'));
        const listed = shell
          .invoke('vx_list_notes', { payload: { query: byTitle } })
          .then(note('list'));
        const [report, refusal, , , rows] = await Promise.all([imported, refused, title, saved, listed]);
        shell.emit('test:sent', 'mark');
        await mark;
        return {
          order,
          imported: report.importedNotes,
          refusal: refusal.replace(/column \\d+/, 'column N'),
          rows: rows.length,
          saved: rows.find((r) => r.id === 'seed-note-1').title,
          seen,
        };`);
    assert.deepEqual(result, {
      // The title comes back while the import is read and runs; the
      // refusal of the cut call comes in its turn, after the import.
      order: ['title', 'import', 'refused', 'save', 'list'],
      imported: 30000,
      refusal:
        'Malformed IPC message: parse error at line 1, column N: syntax error while parsing value - invalid string: missing closing quote; last read: \'"' +
        'x'.repeat(199) +
        "\u2026'",
      rows: 30006,
      saved: 'Saved after the import',
      seen: [100000, 1],
    });
  });

  it('handles a large call that its repeated keys make something else as that', async () => {
    await launched(async (s) => {
      await s.invoke('vx_initialize');
      const note = await s.invoke('vx_get_note', { payload: { id: 'seed-note-1' } });
      const title = await s.executeAsync('window.vexaluneShell.window.title().then(arguments[0])');
      const result = await s.executeAsync(`
        const done = arguments[0];
        const post = (m) => window.webkit.messageHandlers.vexalune.postMessage(m)
          .then((v) => ({ ok: JSON.parse(v) }), (e) => ({ error: JSON.parse(e.message) }));
        const large = (rest) =>
          '{"kind":"invoke","command":"vx_import_library","args":{"pad":"' + 'x'.repeat(100000) + '"},' + rest + '}';
        Promise.all([
          post(large('"kind":"op","op":"window:title"')),
          post(large('"command":"vx_no_such"')),
          post(large('"command":"vx_get_note","args":{"payload":{"id":"seed-note-1"}}')),
        ]).then(done, (e) => done({ failed: String(e) }));`);
      assert.deepEqual(result, [
        { ok: title },
        { error: 'Command vx_no_such not found' },
        { ok: note.value },
      ]);
    });
  });

  // The program copied without the web process extension beside it sends
  // the bytes on the scheme instead.
  const withoutExtension = () => {
    const dir = mkdtempSync(join(tmpdir(), 'vexalune-no-extension-'));
    const copy = join(dir, basename(process.env.VEXALUNE_BINARY));
    copyFileSync(process.env.VEXALUNE_BINARY, copy);
    chmodSync(copy, 0o755);
    return { extraArgs: [`--vx-env=VEXALUNE_BINARY=${copy}`] };
  };
  for (const [transport, options, onScheme] of [
    ['as one buffer from the web process extension', undefined, false],
    ['on the scheme when the program has no extension', withoutExtension, true],
  ]) {
    it(`sends a large call intact and in its order, a shell operation answered before it, ${transport}`, async () => {
      const result = await inPage(
        `
        const title = (i) => 'Call é 日本 😀 "quoted" \\\\ ' + i;
        const library = bulkLibrary(3000, 'call-', title);
        // The lengths of the texts the bridge posts.
        const channel = window.webkit.messageHandlers.vexalune;
        const pagePost = channel.postMessage;
        const posted = [];
        channel.postMessage = function (text) {
          posted.push(text.length);
          return pagePost.call(this, text);
        };
        const before = shell.invoke('vx_save_note', { payload: ['seed-note-1', 1, 'Saved before', doc] });
        const imported = shell.invoke('vx_import_library', { payload: { library } }).then(note('import'));
        const windowTitle = shell.window.title().then(note('title'));
        const listed = shell.invoke('vx_list_notes', { payload: { query: byTitle } }).then(note('list'));
        const after = shell.invoke('vx_save_note', { payload: ['seed-note-1', 2, 'Saved after', doc] });
        const [, report, , rows] = await Promise.all([before, imported, windowTitle, listed, after]);
        const got = await shell.invoke('vx_get_note', { payload: { id: 'seed-note-1' } });
        const named = await channel.postMessage('{"kind":"call-bytes","id":0}').then(
          () => 'answered', (e) => JSON.parse(e.message));
        const wide = new Set(rows.map((r) => r.title).filter((t) => t.startsWith('Call')));
        return {
          order,
          imported: report.importedNotes,
          intact: wide.size === 3000 && library.notes.every((n) => wide.has(n.title)),
          listedBefore: rows.find((r) => r.id === 'seed-note-1').title,
          saved: got.title,
          asText: posted.some((length) => length >= 65536),
          named,
        };`,
        options?.(),
      );
      assert.deepEqual(result, {
        // The list, sent after the import, sees it and the first save.
        order: ['title', 'import', 'list'],
        imported: 3000,
        intact: true,
        listedBefore: 'Saved before',
        saved: 'Saved after',
        // Without the extension the call goes as text, as it always did.
        asText: onScheme,
        named: 'Call 0 could not be read',
      });
    });

    it(`sends large replies with their text intact and settles them in their turn, ${transport}`, async () => {
      const result = await inPage(
        `
        // Characters of one to four UTF-8 bytes, and the two JSON escapes.
        const title = (i) => 'Wide é 日本 😀 "quoted" \\\\ ' + i;
        const library = bulkLibrary(1000, 'wide-', title);
        const notes = library.notes;
        // Counts the bridge's fetches of held replies on the scheme.
        let fetched = 0;
        const pageFetch = window.fetch;
        window.fetch = (url, init) => {
          if (String(url).includes('/ipc-reply/')) fetched += 1;
          return pageFetch(url, init);
        };
        await shell.invoke('vx_import_library', { payload: { library } });
        const listed = shell.invoke('vx_list_notes', { payload: { query: byTitle } }).then(note('rows'));
        const columns = shell
          .invoke('vx_list_notes', { payload: { query: byTitle }, reply: 'summary-columns' })
          .then(note('columns'));
        const folders = shell.invoke('vx_list_folders').then(note('folders'));
        const [rows, cols] = await Promise.all([listed, columns, folders]);
        // The import gives the notes ids of its own: compare the titles.
        const wide = new Set(rows.map((r) => r.title).filter((t) => t.startsWith('Wide')));
        return {
          order,
          large: JSON.stringify(rows).length > 65536,
          intact: wide.size === 1000 && notes.every((n) => wide.has(n.title)),
          inColumns:
            cols instanceof ArrayBuffer &&
            new Uint32Array(cols, 8, 1)[0] === rows.length &&
            new TextDecoder().decode(cols).includes(title(999)),
          onScheme: fetched > 0,
        };`,
        options?.(),
      );
      assert.deepEqual(result, {
        // A small reply after two large ones settles after them.
        order: ['rows', 'columns', 'folders'],
        large: true,
        intact: true,
        inColumns: true,
        onScheme,
      });
    });
  }
});

describe('start-up failures', () => {
  it('end the process with status 101 and the fixed message', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(process.env.VEXALUNE_BINARY, [], {
      env,
      encoding: 'utf8',
      timeout: 20000,
    });
    assert.equal(run.status, 101);
    assert.match(run.stderr, /^error while building Vexalune: /m);
  });
});

describe('quitting', () => {
  it('ends with status 0 after the last window closes', async () => {
    const session = await driver.launch();
    await session.quit();
    assert.equal(await session.exitStatus(), 0);
  });
});
