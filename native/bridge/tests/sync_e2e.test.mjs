// Two real application processes on two data directories, one sync server
// and one user: what is made on one shows on the other.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver } from '../../shell/tests/e2e/webdriver.mjs';
import { startTestServer, userDatabase } from './test_server_client.mjs';

// A 1x1 PNG.
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

let server;
// WebKitWebDriver serves one session at a time: one driver per instance.
let drivers = [];

async function serverCall(method, path, body) {
  const auth = Buffer.from(`${server.user}:${server.password}`).toString('base64');
  return fetch(`${server.server}/${path}`, {
    method,
    body,
    headers: { Authorization: `Basic ${auth}`, 'Content-Type': 'application/json' },
  });
}

async function proxyRules(rules) {
  await fetch(`${server.proxy}/__proxy/rules`, { method: 'PUT', body: JSON.stringify(rules) });
}

// Waits for `check` to give a value, without starting any cycle.
async function waitFor(check, what, ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`never happened: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function syncEnv({ url = server.server, user = server.user, password = server.password } = {}) {
  return [
    `--vx-env=VEXALUNE_SYNC_URL=${url}`,
    `--vx-env=VEXALUNE_SYNC_USER=${user}`,
    `--vx-env=VEXALUNE_SYNC_PASSWORD=${password}`,
  ];
}

async function launch(extraArgs, which = 0) {
  const s = await drivers[which].launch({ extraArgs });
  await s.setScriptTimeout(60000);
  await s.execute(`window.__changed = 0;
    window.vexaluneShell.listen('vexalune:library-changed', () => { window.__changed += 1; });`);
  return s;
}

async function call(s, command, payload) {
  const reply = await s.invoke(command, payload === undefined ? undefined : { payload });
  assert.equal(reply.ok, true, `${command}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

async function status(s) {
  return call(s, 'vx_sync_status');
}

// Nudges the sync thread and waits for the end of a cycle that began after the nudge.
async function syncCycle(s) {
  const before = await status(s);
  await call(s, 'vx_sync_now');
  const deadline = Date.now() + 60000;
  for (;;) {
    const now = await status(s);
    if (now.state === 'ok' && now.lastSuccessAt !== before.lastSuccessAt) return now;
    if (now.state === 'error' || now.state === 'off') return now;
    if (Date.now() > deadline) throw new Error(`no sync cycle ended: ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Runs cycles on the instances, in turn, until `check` gives a value. A
// record pushed in one cycle goes to the server with that instance's next
// refresh, so an instance that made a change needs a second cycle.
async function syncUntil(instances, check, what) {
  for (let i = 0; i < 10; i++) {
    for (const s of instances) {
      const cycle = await syncCycle(s);
      assert.equal(cycle.state, 'ok', `${what}: ${JSON.stringify(cycle)}`);
    }
    const value = await check();
    if (value) return value;
  }
  throw new Error(`never happened: ${what}`);
}

// Two instances on an empty database, both through the proxy (its rules
// cleared before and after), initialized: runs `fn(a, b, inbox)`, the
// Inbox's id that of A.
async function throughProxy(fn) {
  await serverCall('DELETE', userDatabase(server.user));
  await proxyRules([]);
  const a = await launch(syncEnv({ url: server.proxy }));
  const b = await launch(syncEnv({ url: server.proxy }), 1);
  try {
    await call(a, 'vx_initialize');
    await call(b, 'vx_initialize');
    await fn(a, b, (await call(a, 'vx_list_folders'))[0].id);
  } finally {
    await proxyRules([]);
    await a.quit().catch(() => {});
    await b.quit().catch(() => {});
  }
}

async function notes(s) {
  return call(s, 'vx_list_notes', {
    query: { scope: { kind: 'all' }, sort: { key: 'title', direction: 'asc' } },
  });
}

// Saves the note `id` on instance `s` as `title` with the text `text`, over
// the revision the instance holds.
async function saveNote(s, id, title, text) {
  const { revision } = await call(s, 'vx_get_note', { id });
  return call(s, 'vx_save_note', {
    noteId: id,
    expectedRevision: revision,
    title,
    content: doc(text),
  });
}

// One more cycle on each side, after which both list the same notes.
async function endEqual(a, b) {
  const titles = async (s) =>
    (await notes(s))
      .map((n) => `${n.id} ${n.title}`)
      .sort()
      .join('\n');
  await syncCycle(a);
  await syncCycle(b);
  assert.equal(await titles(a), await titles(b));
}

function doc(text) {
  return { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] };
}

before(async () => {
  server = await startTestServer();
  drivers = await Promise.all([Driver.start(), Driver.start()]);
});
after(() => {
  for (const d of drivers) d.stop();
  server?.stop();
});

describe('two instances, one server', () => {
  it('keeps a folder, a note with an image, edits and deletions in step', async () => {
    await serverCall('DELETE', userDatabase(server.user));
    const a = await launch(syncEnv());
    const b = await launch(syncEnv(), 1);
    try {
      await call(a, 'vx_initialize');
      const folder = await call(a, 'vx_create_folder', { name: 'Trip', parentId: null });
      const note = await call(a, 'vx_create_note', {
        folderId: folder.id,
        title: 'Packing',
        content: doc('socks'),
      });
      const image = await call(a, 'vx_add_attachment', {
        originalName: 'dot.png',
        mediaType: 'image/png',
        bytesBase64: PNG,
      });
      await call(a, 'vx_link_attachment', { noteId: note.id, attachmentId: image.id });
      assert.equal((await syncCycle(a)).state, 'ok');

      await call(b, 'vx_initialize');
      await syncUntil(
        [a, b],
        async () => (await notes(b)).some((n) => n.id === note.id),
        'the note reaches B',
      );
      const folders = await call(b, 'vx_list_folders');
      assert.ok(folders.some((f) => f.id === folder.id && f.name === 'Trip'));
      assert.equal(await call(b, 'vx_get_attachment_bytes', { id: image.id }), PNG);
      assert.equal((await status(b)).state, 'ok');
      // One more cycle proves nothing else was still on its way.
      await syncCycle(b);
      assert.equal(await b.execute('return window.__changed'), 1);

      // An edit on B comes back to A.
      await saveNote(b, note.id, 'Packing list', 'socks, hat');
      await syncCycle(b);
      await syncUntil(
        [b, a],
        async () => (await call(a, 'vx_get_note', { id: note.id })).title === 'Packing list',
        "B's edit reaches A",
      );

      // Concurrent edits: the later one wins on both sides.
      await saveNote(a, note.id, 'Edited on A', 'a');
      await new Promise((r) => setTimeout(r, 20));
      await saveNote(b, note.id, 'Edited on B later', 'b');
      await syncCycle(a);
      await syncCycle(b);
      await syncUntil(
        [b, a],
        async () => (await call(a, 'vx_get_note', { id: note.id })).title === 'Edited on B later',
        'the later edit wins on A',
      );
      assert.equal((await call(b, 'vx_get_note', { id: note.id })).title, 'Edited on B later');

      // A deleted empty folder disappears on the other side.
      const empty = await call(a, 'vx_create_folder', { name: 'Empty', parentId: null });
      await syncCycle(a);
      await syncUntil(
        [a, b],
        async () => (await call(b, 'vx_list_folders')).some((f) => f.id === empty.id),
        'the empty folder reaches B',
      );
      await call(a, 'vx_delete_folder', { id: empty.id });
      await syncCycle(a);
      await syncUntil(
        [a, b],
        async () => !(await call(b, 'vx_list_folders')).some((f) => f.id === empty.id),
        'the deletion reaches B',
      );
    } finally {
      await a.quit().catch(() => {});
      await b.quit().catch(() => {});
    }
  });

  it('shows no server, a wrong password and an unreachable server', async () => {
    const cases = [
      { args: [], state: 'off', detail: /no sync server is configured: .*sync\.ini.*keyring/ },
      {
        args: syncEnv({ password: 'wrong' }),
        state: 'error',
        detail:
          /^the sync server http:\/\/127\.0\.0\.1:\d+ refused the password of .*sync\.ini.*keyring$/,
      },
      {
        args: syncEnv({ url: 'http://127.0.0.1:9' }),
        state: 'error',
        detail: /^the sync server http:\/\/127\.0\.0\.1:9 cannot be reached: /,
      },
    ];
    for (const c of cases) {
      const s = await launch(c.args);
      try {
        await call(s, 'vx_initialize');
        const seen = await syncCycle(s);
        assert.equal(seen.state, c.state, JSON.stringify(seen));
        assert.match(seen.detail, c.detail);
      } finally {
        await s.quit().catch(() => {});
      }
    }
  });

  it('resumes within one cycle after the server was down for 60 s and slow by 40 s', async (t) => {
    await throughProxy(async (a, b, inbox) => {
      // A note made on A while the proxy applies `rule` for `ms`: meanwhile
      // the status names the sync server's fault, never stays "syncing"; once
      // the rule is lifted, one 20 s cycle of A, its upload and B woken by it.
      const throughFault = async (what, rule, ms) => {
        await proxyRules([rule]);
        const note = await call(a, 'vx_create_note', {
          folderId: inbox,
          title: `Made while the server is ${what}`,
          content: doc(what),
        });
        await call(a, 'vx_sync_now');
        const faultEnd = Date.now() + ms;
        let named = null;
        while (Date.now() < faultEnd) {
          const st = await status(a);
          if (st.state === 'error' && /sync server/.test(st.detail)) named ??= st.detail;
          await new Promise((r) => setTimeout(r, 500));
        }
        await proxyRules([]);
        assert.ok(named, `while the server was ${what}: ${JSON.stringify(await status(a))}`);
        const back = Date.now();
        await waitFor(
          async () => (await notes(b)).some((n) => n.id === note.id),
          `the note made while the server was ${what} arrives`,
          30000,
        );
        t.diagnostic(`${what}: on B ${Date.now() - back} ms after the server's return`);
      };
      await throughFault('down', { match: '.', drop: true }, 60000);
      await throughFault('slow', { match: '.', delayMs: 40000 }, 40000);
      await endEqual(a, b);
      for (const s of [a, b]) assert.equal((await status(s)).state, 'ok');
    });
  });

  it('wakes the other side, skips hostile documents and sends a refused note again', async () => {
    await throughProxy(async (a, b, inbox) => {
      const first = await call(a, 'vx_create_note', {
        folderId: inbox,
        title: 'First',
        content: doc('one'),
      });
      await syncUntil([a, b], async () => (await notes(b)).some((n) => n.id === first.id), 'first');

      // B has just ended a cycle: its next one is 20 s away unless A's upload wakes it.
      await syncCycle(b);
      const woken = await call(a, 'vx_create_note', {
        folderId: inbox,
        title: 'Woken',
        content: doc('two'),
      });
      const started = Date.now();
      await call(a, 'vx_sync_now');
      await waitFor(async () => (await notes(b)).some((n) => n.id === woken.id), 'B woken', 15000);
      assert.ok(Date.now() - started < 10000, `took ${Date.now() - started} ms`);

      // Documents another writer left that no instance can take.
      const db = userDatabase(server.user);
      const deep = '['.repeat(1000) + ']'.repeat(1000);
      for (const [id, body] of [
        ['Note:deep', `{"id":"deep","title":${deep}}`],
        ['Note:surrogate', '{"id":"surrogate","title":"\\ud800"}'],
      ]) {
        assert.equal((await serverCall('PUT', `${db}/${id}`, body)).status, 201, id);
      }
      const after = await call(a, 'vx_create_note', {
        folderId: inbox,
        title: 'After the bad ones',
        content: doc('three'),
      });
      await call(a, 'vx_sync_now');
      await waitFor(async () => (await notes(b)).some((n) => n.id === after.id), 'good note');
      const seen = await waitFor(async () => {
        const st = await status(b);
        // A cycle may be running again, which shows "syncing" until it ends.
        return (
          st.state === 'error' && /note deep on the sync server is skipped/.test(st.detail) && st
        );
      }, 'B names the skipped records');
      assert.match(seen.detail, /note surrogate on the sync server is skipped/);

      // A note the server refuses once is sent again and arrives.
      await proxyRules([{ match: '_bulk_docs', refuseDoc: '*', times: 1 }]);
      const refused = await call(a, 'vx_create_note', {
        folderId: inbox,
        title: 'Refused once',
        content: doc('four'),
      });
      const refusedNoteId = refused.id;
      await call(a, 'vx_sync_now');
      await waitFor(
        async () => (await notes(b)).some((n) => n.id === refusedNoteId),
        'the refused note arrives',
        60000,
      );
      await proxyRules([]);

      // Both libraries end equal (the bad documents stay on the server only).
      await endEqual(a, b);
      const onB = new Set((await notes(b)).map((n) => n.id));
      for (const n of [first, woken, after, refused]) assert.ok(onB.has(n.id), n.title);
    });
  });
});
