// Closing and quitting in the real window right after typing, a page too
// busy to answer a close, an image pasted from the X clipboard, the page's
// script dialogs and the web view's own context menu. Keys are real X key
// events (xdotool); what was saved is read from the library file after the
// application has ended.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import {
  activate,
  click,
  label,
  launched,
  ok,
  queryRows,
  sleep,
  suiteDriver,
  switchTo,
  switchToLabel,
  waitForHandles,
} from './app-session.mjs';
import { PNG_2X2 } from './big-inputs.mjs';
import { focusForKeys, startWithoutDriver, windowGeometry } from './x11.mjs';

const driver = suiteDriver();

// The PNG_2X2 in a file of a fresh folder, for a clipboard owner to offer.
function shotFile() {
  const file = join(mkdtempSync(join(tmpdir(), 'vexalune-clip-')), 'shot.png');
  writeFileSync(file, PNG_2X2);
  return file;
}

const SENTENCE = 'LAST WORDS BEFORE QUITTING ARE KEPT';

const storedText = (dataDir, title) =>
  queryRows(dataDir, `SELECT plain_text FROM notes WHERE title = '${title}'`)[0]?.plain_text;

// A session that the test ends itself (by quitting or closing); the
// session is dropped whatever happens.
const inSession = (fn) =>
  launched(driver, async (s) => {
    await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
    await fn(s);
  });

const focusWindow = async (s) => focusForKeys(s, driver.xdotool, await label(s));

// A new note titled `title`, the caret in its body.
async function newNote(s, title) {
  await click(s, '.pane.list button[title="New note"]');
  await s.waitFor("return document.activeElement?.classList.contains('doc-title')");
  await focusWindow(s);
  driver.xdotool('type', '--delay', 5, title);
  driver.xdotool('key', 'Return');
  await s.waitFor("return document.activeElement?.classList.contains('ProseMirror')");
}

// Ctrl+V into a new note titled `title`; waits until its one picture shows.
async function pasteIntoNewNote(s, title) {
  await newNote(s, title);
  driver.xdotool('key', '--clearmodifiers', 'ctrl+v');
  await s.waitFor(
    "return document.querySelectorAll('.pane.editor .image-attachment img').length === 1 && document.querySelector('.pane.editor .image-attachment img').naturalWidth === 2",
    15000,
  );
}

// From the library window into the open note's own window, the caret at the
// end of its body and the window focused for X keys.
async function intoNoteWindow(s) {
  await switchToLabel(
    s,
    await s.execute(
      "return 'note-' + document.querySelector('.pane.list .row.note.on').dataset.noteId.replace(/[^A-Za-z0-9]/g, '').slice(0, 40)",
    ),
  );
  await s.waitFor("return document.querySelector('.note-window-app .ProseMirror') !== null");
  await s.execute(
    "const e = document.querySelector('.note-window-app .ProseMirror'); e.focus(); window.getSelection().selectAllChildren(e); window.getSelection().collapseToEnd(); return null",
  );
  await focusWindow(s);
}

// Machine-speed keys into the focused field, then the chord at once.
function burstThen(text, chord) {
  driver.xdotool('type', '--delay', 5, text);
  driver.xdotool('key', '--clearmodifiers', chord);
}

async function endsCleanly(s) {
  assert.equal(await s.exitStatus(30000), 0, 'the application ended cleanly');
}

// The X windows of the application's process: id and name.
function processWindows(xid) {
  const pid = driver.xdotool('getwindowpid', xid).trim();
  const ids = driver
    .xdotool('search', '--onlyvisible', '--pid', pid)
    .trim()
    .split('\n')
    .filter(Boolean);
  return ids.map((id) => ({ id, name: driver.xdotool('getwindowname', id).trim() }));
}

describe('keys typed right before a close', () => {
  for (const [name, chord] of [
    ['Quit', 'ctrl+q'],
    ['Close Window', 'ctrl+w'],
  ]) {
    it(`${name} right after a burst of keys keeps every key in the saved note`, async () => {
      const session = await inSession(async (s) => {
        await newNote(s, 'Burst');
        burstThen(SENTENCE, chord);
        await endsCleanly(s);
      });
      assert.equal(storedText(session.dataDir, 'Burst'), SENTENCE);
    });
  }

  it('a note window closed right after a burst keeps every key; so does Quit from it', async () => {
    const session = await inSession(async (s) => {
      await newNote(s, 'Own window');
      driver.xdotool('type', '--delay', 5, 'first ');
      await s.waitFor(
        "return document.querySelector('.toolbar-end .status.saved') !== null",
        15000,
      );
      await ok(activate(s, 'app.note-open-window'));
      await intoNoteWindow(s);
      burstThen('closed with its window', 'ctrl+w');
      await waitForHandles(s, 1, 15000);
      await switchToLabel(s, 'main');
      for (let i = 0; ; i += 1) {
        if (storedText(s.dataDir, 'Own window') === 'first closed with its window') break;
        assert.ok(i < 300, `stored: ${storedText(s.dataDir, 'Own window')}`);
        await sleep(100);
      }
      // Again in a new note window, this time quitting from it.
      await ok(activate(s, 'app.note-open-window'));
      await waitForHandles(s, 2);
      await intoNoteWindow(s);
      burstThen(' and quit from it', 'ctrl+q');
      await endsCleanly(s);
    });
    assert.equal(
      storedText(session.dataDir, 'Own window'),
      'first closed with its window and quit from it',
    );
  });
});

describe('a page too busy to answer a close', () => {
  it('keeps its window and asks; once free, it saves every key and closes', async () => {
    const session = await inSession(async (s) => {
      await newNote(s, 'Busy');
      driver.xdotool('type', '--delay', 5, 'before ');
      const xid = await focusWindow(s);
      const before = processWindows(xid);
      // The page's script thread is taken for 9 s from now.
      await s.execute(
        'setTimeout(() => { const end = Date.now() + 9000; while (Date.now() < end); }, 100); return null',
      );
      await sleep(400);
      burstThen('while busy', 'ctrl+w');
      // The question comes once the page has not answered for the shell's
      // watch, well before the page is free again.
      let during;
      let asked = [];
      for (const deadline = Date.now() + 8500; asked.length === 0; await sleep(100)) {
        during = processWindows(xid);
        asked = during.filter((w) => !before.some((b) => b.id === w.id));
        assert.ok(
          during.some((w) => w.id === xid),
          'the window stays while its page does not answer',
        );
        assert.ok(asked.length > 0 || Date.now() < deadline, 'no question while the page is busy');
      }
      assert.deepEqual(
        asked.map((w) => w.name),
        ['Vexalune'],
        `the question is shown: ${JSON.stringify(during)}`,
      );
      // Once free, the page takes its keys, saves and lets the window go.
      await endsCleanly(s);
    });
    assert.equal(storedText(session.dataDir, 'Busy'), 'before while busy');
  });
});

describe('a page whose web process has ended', () => {
  // Without WebDriver, whose automation does not survive a view losing its
  // web process.
  it('lets its window close without the handshake', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'vexalune-ended-'));
    const { app, exited } = startWithoutDriver(driver.x11Env(), dataDir);
    try {
      const children = () =>
        execFileSync('ps', ['-o', 'pid=,comm=', '--ppid', String(app.pid)], { encoding: 'utf8' })
          .trim()
          .split('\n')
          .map((line) => line.trim().split(/\s+/));
      let window = '';
      for (let i = 0; i < 200 && window === ''; i += 1) {
        await sleep(100);
        try {
          window = driver
            .xdotool('search', '--onlyvisible', '--pid', app.pid, '--name', '.')
            .split('\n')[0];
        } catch {
          // Not shown yet.
        }
      }
      let page;
      for (let i = 0; i < 200 && !page; i += 1) {
        await sleep(100);
        page = children().find(([, name]) => name.startsWith('WebKitWebProces'));
      }
      assert.ok(page, `a web process: ${JSON.stringify(children())}`);
      // The interface stores its view only after its start-up calls, which
      // come after it asked for the close requests: from then on it listens.
      const listening = () => {
        try {
          return (
            queryRows(dataDir, "SELECT COUNT(*) AS n FROM settings WHERE key = 'ui'")[0]?.n > 0
          );
        } catch {
          return false;
        }
      };
      for (let i = 0; !listening(); i += 1) {
        assert.ok(i < 300, 'the interface never stored its view');
        await sleep(100);
      }
      process.kill(Number(page[0]), 'SIGKILL');
      // Gone, not only signalled ("ps" finds no child at all as a failure).
      const running = () => {
        try {
          return children().some(([pid]) => pid === page[0]);
        } catch {
          return false;
        }
      };
      for (let i = 0; running(); i += 1) {
        assert.ok(i < 100, 'the ended web process is still a child of the shell');
        await sleep(100);
      }
      driver.xdotool('windowfocus', '--sync', window);
      driver.xdotool('key', '--clearmodifiers', 'ctrl+w');
      const code = await Promise.race([exited, sleep(10000).then(() => 'still running')]);
      assert.equal(code, 0);
    } finally {
      app.kill();
    }
  });
});

describe('pasting an image from the X clipboard', () => {
  it('stores the attachment and shows it in the note, from Ctrl+V and from Edit > Paste', async () => {
    const file = shotFile();
    // xclip stays as the clipboard's owner until it is killed.
    const owner = spawn(
      'xclip',
      ['-selection', 'clipboard', '-t', 'image/png', '-i', file, '-loops', '0'],
      { env: driver.x11Env(), stdio: 'ignore' },
    );
    try {
      await sleep(300);
      const session = await inSession(async (s) => {
        await pasteIntoNewNote(s, 'Pasted');
        await newNote(s, 'Pasted from the menu');
        await ok(activate(s, 'win.paste'));
        await s.waitFor(
          "return document.querySelector('.pane.editor .image-attachment img')?.naturalWidth === 2",
          15000,
        );
        await ok(activate(s, 'app.quit'));
        await endsCleanly(s);
      });
      const stored = queryRows(session.dataDir, 'SELECT media_type, byte_length FROM attachments');
      assert.deepEqual(stored, [
        { media_type: 'image/png', byte_length: PNG_2X2.length },
        { media_type: 'image/png', byte_length: PNG_2X2.length },
      ]);
      assert.deepEqual(
        queryRows(
          session.dataDir,
          'SELECT title FROM note_attachments JOIN notes ON notes.id = note_id ORDER BY title',
        ),
        [{ title: 'Pasted' }, { title: 'Pasted from the menu' }],
      );
    } finally {
      owner.kill();
    }
  });

  it('offered beside HTML, pastes the image and nothing of the HTML', async () => {
    const image = shotFile();
    const html = join(dirname(image), 'copy.html');
    // As a browser's Copy Image offers it: the image and markup naming it.
    writeFileSync(html, '<p>Copied caption</p><img src="https://example.invalid/shot.png">');
    const owner = spawn(
      process.env.VEXALUNE_CLIPBOARD_OWNER,
      [`image/png=${image}`, `text/html=${html}`],
      { env: driver.x11Env(), stdio: ['ignore', 'pipe', 'inherit'] },
    );
    try {
      await new Promise((resolve, reject) => {
        owner.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve());
        owner.on('exit', (code) => reject(new Error(`the clipboard owner ended with ${code}`)));
      });
      const session = await inSession(async (s) => {
        await pasteIntoNewNote(s, 'Pasted beside HTML');
        assert.deepEqual(
          await s.execute(
            "return [...document.querySelectorAll('.pane.editor .tiptap > p')].map((p) => p.textContent).filter(Boolean)",
          ),
          [],
        );
        await ok(activate(s, 'app.quit'));
        await endsCleanly(s);
      });
      assert.deepEqual(queryRows(session.dataDir, 'SELECT media_type FROM attachments'), [
        { media_type: 'image/png' },
      ]);
      assert.equal(storedText(session.dataDir, 'Pasted beside HTML'), '');
    } finally {
      owner.kill();
    }
  });
});

describe('script dialogs and the context menu', () => {
  it('alert, confirm and prompt are the shell’s own dialogs, modal to their window', async () => {
    await inSession(async (s) => {
      await s.req('POST', '/window/new', { type: 'window' });
      const byLabel = await s.windowsByLabel(2);
      // The page waits on its dialog: commands go through the other window,
      // and the waiting one is not touched until it is answered.
      const ask = async (script) => {
        await switchTo(s, byLabel.main);
        await s.execute(
          `window.__answer = null;
           setTimeout(() => { window.__answer = JSON.stringify({ value: ${script} }); }, 50);
           return null`,
        );
        await switchTo(s, byLabel['main-2']);
        for (let i = 0; i < 100; i += 1) {
          // A script running as the dialog opens ends with no answer (null).
          const reply = await s.invoke('automation_script_dialogs');
          const open = reply === null ? [] : await ok(reply);
          if (open.length > 0) return open;
          await sleep(50);
        }
        throw new Error(`no dialog for ${script}`);
      };
      const answer = async (reply) => {
        await ok(
          s.invoke('automation_answer_script_dialog', { payload: { label: 'main', ...reply } }),
        );
        await switchTo(s, byLabel.main);
        return JSON.parse(await s.waitFor('return window.__answer')).value;
      };
      const cases = [
        ['alert("Saved.")', 'alert', 'Saved.', '', { accept: true }, undefined],
        ['confirm("Delete it?")', 'confirm', 'Delete it?', '', { accept: true }, true],
        ['confirm("Delete it?")', 'confirm', 'Delete it?', '', { accept: false }, false],
        [
          'prompt("Link address", "https://")',
          'prompt',
          'Link address',
          'https://',
          { accept: true, text: 'https://example.org' },
          'https://example.org',
        ],
        [
          'prompt("Link address", "https://")',
          'prompt',
          'Link address',
          'https://',
          { accept: false, text: 'ignored' },
          null,
        ],
      ];
      for (const [script, kind, message, text, reply, result] of cases) {
        const shown = await ask(script);
        assert.deepEqual(shown, [
          {
            label: 'main',
            kind,
            title: 'Vexalune',
            message,
            text,
            modal: true,
            visible: true,
            parent: 'main',
          },
        ]);
        assert.deepEqual(await answer(reply), result, script);
        await switchTo(s, byLabel['main-2']);
        assert.deepEqual(await ok(s.invoke('automation_script_dialogs')), []);
      }
    });
  });

  it('offers no navigation or reload; text fields keep cut, copy and paste', async () => {
    await inSession(async (s) => {
      const xid = await focusWindow(s);
      const at = async (css) => {
        const box = await s.execute(
          'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]',
          css,
        );
        const geometry = windowGeometry(driver.xdotool, xid);
        const viewTop = geometry.HEIGHT - (await s.execute('return window.innerHeight'));
        return [geometry.X + Math.round(box[0]), geometry.Y + viewTop + Math.round(box[1])];
      };
      const rightClick = async (css) => {
        const [x, y] = await at(css);
        driver.xdotool('mousemove', x, y);
        driver.xdotool('click', 3);
        await sleep(500);
        const items = await ok(s.invoke('automation_last_context_menu'));
        driver.xdotool('key', 'Escape');
        await sleep(200);
        return items;
      };
      for (const css of ['.list-title', '.brand']) {
        const items = await rightClick(css);
        assert.ok(Array.isArray(items), `${css}: the view's own menu was asked for`);
        for (const gone of ['go-back', 'go-forward', 'stop', 'reload']) {
          assert.ok(!items.includes(gone), `${css}: ${JSON.stringify(items)}`);
        }
      }
      const field = await rightClick('.searchbox input');
      for (const kept of ['cut', 'copy', 'paste']) {
        assert.ok(field.includes(kept), `the search field: ${JSON.stringify(field)}`);
      }
      assert.ok(!field.includes('reload'));
    });
  });
});
