// End-to-end tests of windows, the close handshake, the menu bar, file
// dialogs and dropped files, against the real application under Xvfb.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  mkdtempSync,
  mkdirSync,
  readFileSync,
  truncateSync,
  writeFileSync,
  existsSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activate,
  label,
  launched as launchedWith,
  menuItems,
  ok,
  rejected,
  sleep,
  suiteDriver,
  switchTo,
  switchToLabel,
  waitForHandles,
  waitForMenu,
  windowTitle,
} from './app-session.mjs';
import { pressAndMove, windowGeometry } from './x11.mjs';

const driver = suiteDriver();

// The suite plays the interface itself and often never answers a close, so
// an application still running after its session is ended there.
async function launched(fn, options) {
  let session;
  try {
    return await launchedWith(
      driver,
      async (s) => {
        session = s;
        await fn(s);
      },
      options,
    );
  } finally {
    await session?.endApplication();
  }
}

// Plays the interface's part in a window: counts close requests and keeps
// the menu actions it receives. With `ready`, reports vx_frontend_ready.
async function actAsInterface(s, { ready }) {
  await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const shell = window.vexaluneShell;
     window.__closeRequests = 0;
     window.__menuActions = [];
     shell.listen('vexalune:request-close', () => { window.__closeRequests += 1; });
     shell.listen('vexalune:menu-action', (e) => window.__menuActions.push(e.payload));
     (arguments[0] ? shell.invoke('vx_frontend_ready') : Promise.resolve()).then(() => done(null));`,
    ready,
  );
}

// vx_finish_close from the current window a moment later, so that the
// script returns before the process may end.
const finishSoon = (s) =>
  s.execute("setTimeout(() => window.vexaluneShell.invoke('vx_finish_close'), 100); return null");
const closeRequests = (s) => s.execute('return window.__closeRequests');
const menuActions = (s) => s.execute('return window.__menuActions');
// Reports the menu state as the interface of the current window does.
const reportMenuState = (s, state) =>
  s.executeAsync(
    'const done = arguments[1]; window.vexaluneShell.emit("vexalune:menu-ui-state", arguments[0]).then(() => done(null));',
    state,
  );

// The shell rebuilds the menu bar from its idle queue, so a rebuild asked for
// now shows only after every idle task queued before it has run (such as a
// drag's leave, held back to see whether a drop follows).
async function idleTasksRun(s) {
  const { items } = await menuItems(s);
  const size = items['app.text-size-large'].checked ? 'small' : 'large';
  await reportMenuState(s, { textSize: size });
  await waitForMenu(s, (m) => m.items[`app.text-size-${size}`].checked);
}

// Waits until the application shows an X window besides the calling window:
// the file dialog it opened. Returns the dialog's X id.
async function waitForDialogWindow(s, timeoutMs = 10000) {
  const own = String(await ok(s.invoke('automation_window_xid')));
  const pid = driver.xdotool('getwindowpid', own).trim();
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shown = driver.xdotool('search', '--onlyvisible', '--pid', pid).trim().split('\n');
    const dialog = shown.find((id) => id !== '' && id !== own);
    if (dialog) return dialog;
    if (Date.now() > deadline) throw new Error('no dialog was shown');
    await sleep(50);
  }
}

function freshDir(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

describe('close handshake', () => {
  it('holds a close until the interface has saved and authorised it', async () => {
    let dataDir;
    await launched(async (s) => {
      const session = s;
      dataDir = s.dataDir;
      // Before the interface listens, closing is held back and remembered.
      await actAsInterface(s, { ready: false });
      assert.equal(await ok(activate(s, 'win.close')), true);
      assert.equal(await ok(activate(s, 'win.close')), true);
      // The close requests were handled before this later call.
      await s.roundTrip();
      assert.equal((await s.windowHandles()).length, 1);
      assert.equal(await closeRequests(s), 0);
      // Ready: the remembered request arrives once.
      await ok(s.invoke('vx_frontend_ready'));
      await s.waitFor('return window.__closeRequests === 1');
      await ok(s.invoke('vx_frontend_ready'));
      await s.roundTrip();
      assert.equal(await closeRequests(s), 1);
      // Every later request asks again.
      await ok(activate(s, 'win.close'));
      await s.waitFor('return window.__closeRequests === 2');
      // The interface saves, then authorises: the only window closes and the
      // process ends with status 0.
      const saved = await s.executeAsync(`const done = arguments[0];
      const shell = window.vexaluneShell;
      (async () => {
        await shell.invoke('vx_initialize');
        await shell.invoke('vx_create_folder', { payload: { name: 'Saved before closing' } });
        // Authorised a moment later: the process ends with it.
        setTimeout(() => shell.invoke('vx_finish_close'), 100);
        done('saved');
      })().catch((e) => done(e));`);
      assert.equal(saved, 'saved');
      assert.equal(await session.exitStatus(), 0);
    });

    // What the interface saved before authorising is in the library.
    await launched(
      async (again) => {
        await ok(again.invoke('vx_initialize'));
        const folders = await ok(again.invoke('vx_list_folders'));
        assert.ok(folders.some((f) => f.name === 'Saved before closing'));
      },
      { dataDir },
    );
  });

  it('asks every window on exit and ends after the last has authorised', async () => {
    await launched(async (s) => {
      const session = s;
      await actAsInterface(s, { ready: true });
      await ok(activate(s, 'app.new-window'));
      const [first, second] = await waitForHandles(s, 2);
      const secondHandle = await switchToLabel(s, 'main-2');
      const mainHandle = secondHandle === first ? second : first;
      // The second window's interface is not ready yet.
      await actAsInterface(s, { ready: false });

      await switchTo(s, mainHandle);
      await ok(activate(s, 'app.quit'));
      await s.waitFor('return window.__closeRequests === 1');
      // The exit asked every window in one go: a request for the second
      // window would have reached it before this call's answer.
      await switchTo(s, secondHandle);
      await s.roundTrip();
      assert.equal(await closeRequests(s), 0);
      await ok(s.invoke('vx_frontend_ready'));
      await s.waitFor('return window.__closeRequests === 1');

      // The second window authorises first: only it closes.
      await finishSoon(s);
      await waitForHandles(s, 1);
      await switchTo(s, mainHandle);
      assert.equal(await label(s), 'main');
      assert.equal(existsSync(session.statusFile), false);
      await finishSoon(s);
      assert.equal(await session.exitStatus(), 0);
    });
  });

  it('keeps the window of a page that hangs and asks; only the user closes it unsaved', async () => {
    await launched(async (s) => {
      const mainHandle = await switchToLabel(s, 'main');
      await s.execute(`window.__hung = false;
        window.vexaluneShell.listen('test:hung', () => { window.__hung = true; });
        return null`);
      await ok(activate(s, 'app.new-window'));
      await waitForHandles(s, 2);
      await switchToLabel(s, 'main-2');
      await actAsInterface(s, { ready: true });
      // Asked by "main", this page tells it so and stops answering for good.
      await s.execute(`const shell = window.vexaluneShell;
        shell.listen('test:hang', () => {
          shell.emitTo('main', 'test:hung', null);
          for (;;) {}
        });
        return null`);
      await s.roundTrip();
      await switchTo(s, mainHandle);
      await s.execute("window.vexaluneShell.emitTo('main-2', 'test:hang', null); return null");
      await s.waitFor('return window.__hung');
      const questions = () => ok(s.invoke('automation_close_questions'));
      const asked = async () => {
        const deadline = Date.now() + 15000;
        for (;;) {
          const shown = await questions();
          if (shown.length > 0) return shown;
          if (Date.now() > deadline) throw new Error('no question');
          await sleep(100);
        }
      };
      await ok(s.invoke('automation_close_window', { payload: { label: 'main-2' } }));
      await s.roundTrip();
      assert.deepEqual(await questions(), []);
      // A page that runs no script for a few seconds is asked about.
      const [question] = await asked();
      assert.deepEqual(question, {
        label: 'main-2',
        title: 'Vexalune',
        text: 'This window is not responding',
        secondary:
          'It has not saved its notes yet. You can wait for it, or close it and lose the changes it has not saved.',
        modal: true,
        parent: 'main-2',
      });
      assert.equal((await s.windowHandles()).length, 2);
      // Waiting keeps it; the question comes back while it still does not answer.
      await ok(
        s.invoke('automation_answer_close_question', {
          payload: { label: 'main-2', answer: 'wait' },
        }),
      );
      assert.deepEqual(await questions(), []);
      assert.equal((await s.windowHandles()).length, 2);
      await asked();
      await ok(
        s.invoke('automation_answer_close_question', {
          payload: { label: 'main-2', answer: 'close' },
        }),
      );
      await waitForHandles(s, 1, 15000);
      assert.equal(await label(s), 'main');
    });
  });
});

describe('library and note windows', () => {
  it('opens main-2, lists it in the Window menu and drops it when closed', async () => {
    await launched(async (s) => {
      let { items } = await menuItems(s);
      assert.deepEqual(
        Object.keys(items).filter((k) => k.startsWith('app.window-focus')),
        ['app.window-focus:main'],
      );
      await ok(activate(s, 'app.new-window'));
      await waitForHandles(s, 2);
      await switchToLabel(s, 'main-2');
      assert.equal(await windowTitle(s), 'Vexalune');
      // Unlike "main", it keeps the standard title bar with its title text, so
      // no drawn title bar of its own sits above the menu bar.
      const chrome = async (l) => {
        const xid = await ok(s.invoke('automation_window_xid', { payload: { label: l } }));
        return windowGeometry(driver.xdotool, xid).HEIGHT - 800;
      };
      assert.ok(
        (await chrome('main-2')) < (await chrome('main')),
        'main-2 has no title bar of its own',
      );
      // The page keeps the whole inner size; the menu bar comes on top.
      assert.deepEqual(
        await s.execute('return [window.innerWidth, window.innerHeight]'),
        [1200, 800],
      );
      ({ items } = await waitForMenu(s, (m) => m.items['app.window-focus:main-2']));
      const windowMenu = Object.values(items).filter((i) => i.path[0] === 'Window');
      assert.deepEqual(
        windowMenu.map((i) => i.label),
        ['Minimize', 'Vexalune', 'Vexalune 2'],
      );
      // Closing it through the handshake removes its entry.
      await actAsInterface(s, { ready: true });
      await finishSoon(s);
      await waitForHandles(s, 1);
      await switchToLabel(s, 'main');
      await waitForMenu(s, (m) => !m.items['app.window-focus:main-2']);
      // The freed label is taken again.
      await ok(activate(s, 'app.new-window'));
      await waitForHandles(s, 2);
      await switchToLabel(s, 'main-2');
    });
  });

  it('lays a window out at its minimum while it is made smaller, with no GTK critical', async () => {
    // A GTK critical ends the application, so the session fails with it.
    await launched(
      async (s) => {
        const xid = String(await ok(s.invoke('automation_window_xid')));
        // Without a window manager nothing keeps the X window to its size
        // hints: GTK lays it out at the smaller size before growing it again.
        driver.xdotool('windowsize', xid, 120, 90);
        await s.waitFor('return window.innerWidth === 900 && window.innerHeight === 600');
        await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'seed-note-1' } }));
        await waitForHandles(s, 2);
        await switchToLabel(s, 'note-seednote1');
        await s.req('POST', '/window/rect', { width: 200, height: 200 }).catch(() => {});
        await s.waitFor('return window.innerWidth === 640 && window.innerHeight === 480');
        await switchToLabel(s, 'main');
        assert.equal(await s.execute('return window.innerWidth'), 900);
      },
      { extraArgs: ['--vx-env=G_DEBUG=fatal-criticals'] },
    );
  });

  it('opens a note window once and focuses it afterwards', async () => {
    await launched(async (s) => {
      assert.equal(
        await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'seed-note-1' } })),
        null,
      );
      await waitForHandles(s, 2);
      await switchToLabel(s, 'note-seednote1');
      assert.equal(await s.url(), 'vexalune://localhost/index.html?noteWindow=seed-note-1');
      assert.equal(await windowTitle(s), 'Note');
      assert.deepEqual(
        await s.execute('return [window.innerWidth, window.innerHeight]'),
        [920, 720],
      );
      // The window cannot be made smaller than its minimum.
      await s.req('POST', '/window/rect', { width: 200, height: 200 }).catch(() => {});
      await s.waitFor('return window.innerWidth !== 920 || window.innerHeight !== 720');
      assert.deepEqual(
        await s.execute('return [window.innerWidth, window.innerHeight]'),
        [640, 480],
      );
      // Ids that reduce to the same label share that window (a window the
      // command opens is listed before the command answers).
      await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'seed-note-1' } }));
      await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'seed_note/1' } }));
      assert.equal((await s.windowHandles()).length, 2);
      // Any id reaches the page unchanged.
      await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'a&noteWindow=b c' } }));
      await waitForHandles(s, 3);
      await switchToLabel(s, 'note-anoteWindowbc');
      assert.equal(
        await s.execute("return new URLSearchParams(location.search).get('noteWindow')"),
        'a&noteWindow=b c',
      );
      // Note windows are not library windows.
      const { items } = await menuItems(s);
      assert.equal(Object.keys(items).filter((k) => k.startsWith('app.window-focus')).length, 1);
    });
  });
});

describe('menu bar', () => {
  it('shows the reported menu state and drops unreadable reports', async () => {
    await launched(async (s) => {
      let { items } = await menuItems(s);
      assert.equal(items['app.toggle-sidebar'].label, 'Hide Sidebar');
      assert.equal(items['app.note-move'].enabled, false);
      assert.equal(items['app.text-size-medium'].checked, true);
      assert.equal(items['app.toggle-sidebar'].accel, 'F9');
      const report = (state) => reportMenuState(s, state);
      await report({
        sidebarCollapsed: true,
        textSize: 'large',
        noteCommands: { move: true },
        archiveLabel: 'Unarchive',
        archiveEnabled: true,
      });
      ({ items } = await waitForMenu(
        s,
        (m) => m.items['app.toggle-sidebar'].label === 'Show Sidebar',
      ));
      assert.equal(items['app.note-move'].enabled, true);
      assert.equal(items['app.note-duplicate'].enabled, false);
      assert.equal(items['app.note-archive'].label, 'Unarchive');
      assert.equal(items['app.text-size-large'].checked, true);
      assert.equal(items['app.text-size-medium'].checked, false);
      // A report with null is dropped; the menu stays, also when a new
      // window rebuilds it from the state kept.
      await report({ textSize: null });
      await ok(activate(s, 'app.new-window'));
      ({ items } = await waitForMenu(s, (m) => m.items['app.window-focus:main-2']));
      assert.equal(items['app.toggle-sidebar'].label, 'Show Sidebar');
      // A disabled item does nothing when chosen.
      await actAsInterface(s, { ready: true });
      assert.equal(await ok(activate(s, 'app.note-copy')), false);
      assert.equal(await ok(activate(s, 'app.file-export-note-html')), false);
    });
  });

  it('forwards actions to the focused library window only', async () => {
    await launched(async (s) => {
      await actAsInterface(s, { ready: true });
      await s.execute(
        'window.vexaluneShell.emit("vexalune:menu-ui-state", { exportHtmlEnabled: true }); return null',
      );
      await waitForMenu(s, (m) => m.items['app.file-export-note-html'].enabled);
      await ok(s.invoke('vx_open_note_window', { payload: { noteId: 'n1' } }));
      await waitForHandles(s, 2);
      await switchToLabel(s, 'note-n1');
      await actAsInterface(s, { ready: true });
      await ok(s.invoke('automation_focus_window', { payload: { label: 'note-n1' } }));
      // From the focused note window: a Format item reaches no window, other
      // items reach the library window.
      await ok(activate(s, 'app.format-bold'));
      await ok(activate(s, 'app.new-note'));
      await switchToLabel(s, 'main');
      await s.waitFor('return window.__menuActions.length === 1');
      assert.deepEqual(await menuActions(s), [{ action: 'new_note' }]);
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      await ok(activate(s, 'app.format-bold'));
      await ok(activate(s, 'app.file-export-note-html'));
      await s.waitFor('return window.__menuActions.length === 3');
      assert.deepEqual((await menuActions(s)).slice(1), [
        { action: 'format_bold' },
        { action: 'note_export_html' },
      ]);
      await switchToLabel(s, 'note-n1');
      assert.deepEqual(await menuActions(s), []);
    });
  });

  it('Edit items act on the focused field of the web view', async () => {
    await launched(async (s) => {
      await s.execute(`const input = document.createElement('input');
        input.id = 'field'; input.value = 'hello';
        document.body.append(input); input.focus(); return null`);
      const field = () =>
        s.execute(`const f = document.getElementById('field');
        return [f.value, f.selectionStart, f.selectionEnd]`);
      await ok(activate(s, 'win.select-all'));
      await s.waitFor(
        "const f = document.getElementById('field'); return f.selectionEnd - f.selectionStart === 5",
      );
      await ok(activate(s, 'win.cut'));
      await s.waitFor("return document.getElementById('field').value === ''");
      await ok(activate(s, 'win.paste'));
      await ok(activate(s, 'win.paste'));
      await s.waitFor("return document.getElementById('field').value === 'hellohello'");
      await ok(activate(s, 'win.undo'));
      await s.waitFor("return document.getElementById('field').value === 'hello'");
      await ok(activate(s, 'win.redo'));
      await s.waitFor("return document.getElementById('field').value === 'hellohello'");
      assert.deepEqual(await field(), ['hellohello', 10, 10]);
    });
  });

  it('a native accelerator reaches the page as a menu action, after the page', async () => {
    await launched(async (s) => {
      await actAsInterface(s, { ready: true });
      // The page keeps Ctrl+B for itself, as the note editor does.
      await s.execute(`window.addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key.toLowerCase() === 'b') e.preventDefault();
      }); return null`);
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      const xid = String(await ok(s.invoke('automation_window_xid')));
      driver.xdotool('windowfocus', '--sync', xid);
      driver.xdotool('key', '--clearmodifiers', 'ctrl+b');
      driver.xdotool('key', '--clearmodifiers', 'ctrl+shift+s');
      // Ctrl+S is no menu key; keys are handled one after the other, so the
      // action of a later key comes after whatever the earlier ones caused.
      driver.xdotool('key', '--clearmodifiers', 'ctrl+s');
      driver.xdotool('key', '--clearmodifiers', 'F9');
      await s.waitFor("return window.__menuActions.some((a) => a.action === 'toggle_sidebar')");
      assert.deepEqual(await menuActions(s), [
        { action: 'toggle_note_list' },
        { action: 'toggle_sidebar' },
      ]);
      // Close Window's accelerator asks the interface, whatever the page does with keys.
      await s.execute(`window.addEventListener('keydown', (e) => e.preventDefault()); return null`);
      driver.xdotool('key', '--clearmodifiers', 'ctrl+w');
      await s.waitFor('return window.__closeRequests === 1');
      assert.equal((await s.windowHandles()).length, 1);
    });
  });
});

describe('file dialogs and dropped files', () => {
  it('saves text through the save dialog, replacing files whole', async () => {
    await launched(async (s) => {
      const dir = freshDir('vexalune-save-');
      const target = join(dir, 'export.json');
      writeFileSync(target, 'x'.repeat(5000));
      await ok(
        s.invoke('automation_answer_dialogs', {
          payload: [
            { path: target },
            { cancel: true },
            { url: 'file://elsewhere/x.json' },
            { url: `file://${dir}/b%20c.json` },
          ],
        }),
      );
      const save = (name, contents) =>
        s.invoke('vx_save_text_file', { payload: { defaultName: name, contents } });
      assert.equal(await ok(save('vexalune-export-2026-12-16.json', '{"a":1}')), true);
      assert.equal(readFileSync(target, 'utf8'), '{"a":1}');
      assert.equal(await ok(save('cancelled.json', 'nothing')), false);
      assert.deepEqual(await rejected(save('remote.json', 'x')), {
        code: 'persistence',
        message: 'Invalid selected path: URL is not a valid path',
      });
      assert.equal(await ok(save('b c.json', 'caf\u00e9')), true);
      assert.equal(readFileSync(join(dir, 'b c.json'), 'utf8'), 'caf\u00e9');
      // The payload is read before any dialog opens.
      assert.match(
        await rejected(s.invoke('vx_save_text_file', { payload: { defaultName: 'x' } })),
        /^invalid args `payload` for command `vx_save_text_file`: missing field `contents`/,
      );
      // A purpose of another dialog is refused as well, no dialog shown.
      assert.equal(
        await rejected(
          s.invoke('vx_save_text_file', {
            payload: { defaultName: 'x', contents: '', purpose: 'importLibrary' },
          }),
        ),
        'invalid args `payload` for command `vx_save_text_file`: unknown dialog purpose `importLibrary`, expected one of exportLibrary, exportNoteHtml',
      );
      assert.equal(
        await rejected(s.invoke('vx_pick_text_file', { payload: { purpose: 7 } })),
        'invalid args `payload` for command `vx_pick_text_file`: invalid type for `purpose`, expected a string',
      );
      const requests = await ok(s.invoke('automation_dialog_requests'));
      assert.equal(requests.length, 4);
      assert.deepEqual(requests[0], {
        kind: 'save',
        filter: null,
        extensions: [],
        suggestedName: 'vexalune-export-2026-12-16.json',
        title: 'Export Library',
        parent: 'main',
      });
    });
  });

  it('saves a large text whole, its call read off the GTK thread', async () => {
    await launched(async (s) => {
      const target = join(freshDir('vexalune-save-'), 'large.json');
      await ok(s.invoke('automation_answer_dialogs', { payload: [{ path: target }] }));
      const saved = await s.executeAsync(`const done = arguments[0];
        const contents = '{"t":"' + 'caf\\u00e9 \\u65e5 '.repeat(50000) + '"}';
        window.vexaluneShell
          .invoke('vx_save_text_file', { payload: { defaultName: 'large.json', contents } })
          .then(done, (e) => done({ failed: e }));`);
      assert.equal(saved, true);
      assert.equal(
        readFileSync(target, 'utf8'),
        '{"t":"' + 'caf\u00e9 \u65e5 '.repeat(50000) + '"}',
      );
    });
  });

  it('shows the real open dialog when no answer is queued', async () => {
    await launched(async (s) => {
      await s.execute(`window.__picked = 'pending';
        window.vexaluneShell.invoke('vx_pick_text_file').then((v) => { window.__picked = v; },
          (e) => { window.__picked = e; });
        return null`);
      // Escape cancels the dialog once it is up.
      await waitForDialogWindow(s);
      const deadline = Date.now() + 15000;
      while ((await s.execute('return window.__picked')) === 'pending') {
        assert.ok(Date.now() < deadline, 'the dialog never answered');
        driver.xdotool('key', 'Escape');
        await sleep(100);
      }
      assert.equal(await s.execute('return window.__picked'), null);
      assert.deepEqual(await ok(s.invoke('automation_dialog_requests')), []);
    });
  });

  it('ends with status 0 when the last window closes while a dialog is open', async () => {
    await launched(async (s) => {
      await actAsInterface(s, { ready: true });
      await s.execute(`window.__picked = 'pending';
        window.vexaluneShell.invoke('vx_pick_text_file').then((v) => { window.__picked = v; });
        return null`);
      await waitForDialogWindow(s);
      assert.equal(await s.execute('return window.__picked'), 'pending');
      await finishSoon(s);
      assert.equal(await s.exitStatus(), 0);
    });
  });

  it('picks images and text files through the open dialog', async () => {
    await launched(async (s) => {
      const dir = freshDir('vexalune-pick-');
      writeFileSync(join(dir, 'Photo.JPG'), Buffer.from([0xff, 0xd8, 0xff]));
      writeFileSync(join(dir, 'empty.json'), '');
      writeFileSync(join(dir, 'lib.json'), '{"schemaVersion":1}');
      writeFileSync(join(dir, 'bad.json'), Buffer.from([0x7b, 0xc3, 0x28, 0x7d]));
      writeFileSync(join(dir, 'big.png'), '');
      truncateSync(join(dir, 'big.png'), 10485761);
      await ok(
        s.invoke('automation_answer_dialogs', {
          payload: [
            { path: join(dir, 'Photo.JPG') },
            { cancel: true },
            { path: join(dir, 'big.png') },
            { path: join(dir, 'empty.json') },
            { path: join(dir, 'lib.json') },
            { path: join(dir, 'bad.json') },
            { cancel: true },
          ],
        }),
      );
      assert.deepEqual(await ok(s.invoke('vx_pick_import_file')), {
        name: 'Photo.JPG',
        mediaType: 'image/jpeg',
        bytesBase64: '/9j/',
      });
      assert.equal(await ok(s.invoke('vx_pick_import_file')), null);
      assert.deepEqual(await rejected(s.invoke('vx_pick_import_file')), {
        code: 'validation',
        message: 'File exceeds the 10 MiB limit',
      });
      assert.deepEqual(await ok(s.invoke('vx_pick_text_file')), { contents: '' });
      assert.deepEqual(await ok(s.invoke('vx_pick_text_file')), {
        contents: '{"schemaVersion":1}',
      });
      assert.deepEqual(await rejected(s.invoke('vx_pick_text_file')), {
        code: 'persistence',
        message: 'Cannot read file: stream did not contain valid UTF-8',
      });
      assert.equal(await ok(s.invoke('vx_pick_text_file')), null);
      const requests = await ok(s.invoke('automation_dialog_requests'));
      assert.deepEqual(requests[0], {
        kind: 'open',
        filter: 'Images',
        extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'],
        suggestedName: '',
        title: 'Insert Image',
        parent: 'main',
      });
      assert.deepEqual(requests[3], {
        kind: 'open',
        filter: 'JSON',
        extensions: ['json'],
        suggestedName: '',
        title: 'Import Library',
        parent: 'main',
      });
    });
  });

  it('reads dropped images, skips other paths and refuses a file over the limit', async () => {
    await launched(async (s) => {
      const dir = freshDir('vexalune-drop-');
      writeFileSync(join(dir, 'a.png'), 'A');
      writeFileSync(join(dir, 'photo.PNG'), 'PP');
      writeFileSync(join(dir, 'notes.txt'), 'text');
      writeFileSync(join(dir, '.png'), 'hidden');
      mkdirSync(join(dir, 'pics.png'));
      writeFileSync(join(dir, 'exact.webp'), '');
      truncateSync(join(dir, 'exact.webp'), 10485760);
      writeFileSync(join(dir, 'b.png'), '');
      truncateSync(join(dir, 'b.png'), 11 * 1024 * 1024);
      const read = (paths) => s.invoke('vx_read_dropped_import_files', { payload: { paths } });
      assert.deepEqual(await ok(read([])), []);
      assert.deepEqual(
        await ok(
          read([
            join(dir, 'pics.png'),
            join(dir, 'missing.png'),
            join(dir, 'notes.txt'),
            join(dir, '.png'),
            join(dir, 'a.png'),
            join(dir, 'photo.PNG'),
          ]),
        ),
        [
          { name: 'a.png', mediaType: 'image/png', bytesBase64: 'QQ==' },
          { name: 'photo.PNG', mediaType: 'image/png', bytesBase64: 'UFA=' },
        ],
      );
      const exact = await ok(read([join(dir, 'exact.webp')]));
      assert.equal(exact[0].bytesBase64.length, Math.ceil(10485760 / 3) * 4);
      assert.deepEqual(await rejected(read([join(dir, 'a.png'), join(dir, 'b.png')])), {
        code: 'validation',
        message: 'File exceeds the 10 MiB limit',
      });
      assert.match(
        await rejected(s.invoke('vx_read_dropped_import_files', { payload: { paths: 'a.png' } })),
        /^invalid args `payload` for command `vx_read_dropped_import_files`: invalid type/,
      );
    });
  });

  it('delivers a real file drop to the page and keeps the page where it is', async () => {
    await launched(async (s) => {
      const dir = freshDir('vexalune-dnd-');
      const image = join(dir, 'dropped image.png');
      const text = join(dir, 'notes.txt');
      writeFileSync(image, 'IMG');
      writeFileSync(text, 'text');
      await s.execute(`window.__drops = [];
        window.__pageDragOver = null;
        window.vexaluneShell.window.onFileDrop((e) => window.__drops.push(e.payload));
        document.addEventListener('dragover', (e) => {
          e.preventDefault();
          window.__pageDragOver = { x: e.clientX, y: e.clientY };
        });
        return null`);
      await ok(s.invoke('automation_focus_window', { payload: { label: 'main' } }));
      const g = windowGeometry(driver.xdotool, await ok(s.invoke('automation_window_xid')));
      const source = spawn(process.env.VEXALUNE_DRAG_SOURCE, ['1350', '50', image, text], {
        stdio: ['ignore', 'pipe', 'inherit'],
        env: driver.x11Env(),
      });
      let dropped;
      let pageSaw;
      let said = '';
      let exited = false;
      source.stdout.on('data', (d) => (said += d));
      source.on('exit', () => (exited = true));
      // Waits until the source has printed this line `count` times.
      const sourceSaid = async (line, count) => {
        const deadline = Date.now() + 10000;
        while (said.split('\n').filter((l) => l === line).length < count) {
          if (exited) throw new Error('drag source ended');
          if (Date.now() > deadline) throw new Error(`the drag source never said ${line}`);
          await sleep(20);
        }
      };
      try {
        await sourceSaid('ready', 1);
        const target = { x: g.X + 600, y: g.Y + 400 };
        await pressAndMove(driver.xdotool, { x: 1450, y: 150 }, target);
        driver.xdotool('mousemove', target.x + 3, target.y + 3);
        await sleep(300);
        driver.xdotool('mouseup', 1);
        await s.waitFor("return window.__drops.some((d) => d.type === 'drop')");
        // A leave the shell still held back would come out now.
        await idleTasksRun(s);
        dropped = await s.execute('return window.__drops');
        pageSaw = await s.execute('return window.__pageDragOver');
        // A drag that passes over the page and goes back ends with a leave.
        await s.execute('window.__drops = []; return null');
        driver.xdotool('mousemove', 1450, 150);
        driver.xdotool('mousedown', 1);
        for (let i = 1; i <= 10; i += 1) {
          driver.xdotool(
            'mousemove',
            Math.round(1450 + ((target.x - 1450) * i) / 10),
            150 + 25 * i,
          );
          await sleep(30);
        }
        await sleep(200);
        for (let i = 9; i >= 0; i -= 1) {
          driver.xdotool(
            'mousemove',
            Math.round(1450 + ((target.x - 1450) * i) / 10),
            150 + 25 * i,
          );
          await sleep(30);
        }
        driver.xdotool('mouseup', 1);
        await s.waitFor("return window.__drops.some((d) => d.type === 'leave')");
        // The second drag is over: whatever it sent the window has been
        // handled once the idle queue has run.
        await sourceSaid('ended', 2);
        await idleTasksRun(s);
      } finally {
        source.kill();
      }
      const passed = (await s.execute('return window.__drops')).map((d) => d.type);
      assert.equal(passed[0], 'enter');
      assert.equal(passed.at(-1), 'leave');
      assert.ok(!passed.includes('drop'));
      const drops = dropped;
      const types = drops.map((d) => d.type);
      assert.equal(types[0], 'enter');
      assert.equal(types.at(-1), 'drop');
      assert.ok(!types.includes('leave'), `no leave around a drop: ${types}`);
      assert.deepEqual(drops[0].paths, [image, text]);
      const drop = drops.at(-1);
      assert.deepEqual(drop.paths, [image, text]);
      // Positions are the page's own coordinates.
      const page = pageSaw;
      assert.ok(page, 'the page saw the drag');
      assert.ok(
        Math.abs(drop.position.x - page.x) <= 1 && Math.abs(drop.position.y - page.y) <= 1,
        `drop at ${JSON.stringify(drop.position)}, page saw ${JSON.stringify(page)}`,
      );
      // The drop did not navigate the page, and the dropped image can be read.
      assert.equal(await s.url(), 'vexalune://localhost/index.html');
      assert.deepEqual(
        await ok(s.invoke('vx_read_dropped_import_files', { payload: { paths: drop.paths } })),
        [{ name: 'dropped image.png', mediaType: 'image/png', bytesBase64: 'SU1H' }],
      );
    });
  });
});
