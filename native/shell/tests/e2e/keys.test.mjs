// Window keys pressed as real X key events under Xvfb: what the menu bar
// shows is what the keys do, in the note body and outside it, and the
// Keyboard Shortcuts dialog lists exactly the keys that act.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { activate, click, launched, menuItems, sleep, suiteDriver } from './app-session.mjs';

const driver = suiteDriver();

// Real keys to the focused window, 5 ms apart as a machine types them.
const press = (...chords) => driver.xdotool('key', '--delay', 5, ...chords);
const typed = (text) => driver.xdotool('type', '--delay', 5, text);

async function ready(s) {
  await s.waitFor("return document.querySelectorAll('.pane.list .row.note').length > 0", 20000);
  await s.invoke('automation_focus_window', { payload: { label: 'main' } });
  const xid = String((await s.invoke('automation_window_xid')).value);
  driver.xdotool('windowfocus', '--sync', xid);
}

const panes = (s) =>
  s.execute(`const app = document.querySelector('.app');
    return { sidebar: app.classList.contains('sidebar-collapsed'),
             list: app.classList.contains('note-list-collapsed') };`);

async function panesBecome(s, wanted) {
  await s.waitFor(
    `const app = document.querySelector('.app');
     return app.classList.contains('sidebar-collapsed') === ${wanted.sidebar} &&
            app.classList.contains('note-list-collapsed') === ${wanted.list};`,
    5000,
  );
  // A key that acted twice (page and menu) would turn the pane back a moment later.
  await sleep(300);
  assert.deepEqual(await panes(s), wanted);
}

const bodyText = (s) =>
  s.execute("return document.querySelector('.pane.editor .tiptap').innerText");

// The dialog's way of writing a key ("Ctrl+Shift+N", "Ctrl+,") in GTK's accelerator form.
function gtkForm(keys) {
  const parts = keys.split('+');
  const key = parts.pop();
  const mods = parts.map((m) => ({ Ctrl: '<Control>', Shift: '<Shift>', Alt: '<Alt>' })[m]);
  assert.ok(!mods.includes(undefined), `modifiers of ${keys}`);
  const name = key === ',' ? 'comma' : key.length === 1 ? key.toLowerCase() : key;
  return mods.join('') + name;
}

describe('window keys', () => {
  it('Ctrl+S hides nothing; F9 toggles the sidebar and Ctrl+Shift+S the note list, in the note body and outside it', async () => {
    await launched(driver, async (s) => {
      await ready(s);
      const { items } = await menuItems(s);
      assert.equal(items['app.toggle-sidebar'].accel, 'F9');
      assert.equal(items['app.toggle-note-list'].accel, '<Control><Shift>s');

      // In the note body, a habitual save between words.
      await click(s, '.pane.editor .tiptap');
      press('ctrl+End');
      typed(' alpha');
      press('ctrl+s');
      typed(' beta');
      await s.waitFor(
        "return document.querySelector('.pane.editor .tiptap').innerText.endsWith(' alpha beta')",
        5000,
      );
      await sleep(300);
      assert.deepEqual(await panes(s), { sidebar: false, list: false });
      assert.match(await bodyText(s), / alpha beta$/);

      press('F9');
      await panesBecome(s, { sidebar: true, list: false });
      assert.equal((await menuItems(s)).items['app.toggle-sidebar'].label, 'Show Sidebar');
      press('F9');
      await panesBecome(s, { sidebar: false, list: false });
      press('ctrl+shift+s');
      await panesBecome(s, { sidebar: false, list: true });
      press('ctrl+shift+s');
      await panesBecome(s, { sidebar: false, list: false });

      // Outside the note body: the search field, then the note list.
      await click(s, '.searchbox input');
      press('ctrl+s');
      typed('x');
      await s.waitFor("return document.querySelector('.searchbox input').value === 'x'", 5000);
      assert.deepEqual(await panes(s), { sidebar: false, list: false });
      press('Escape');
      await click(s, '.pane.list .row.note');
      press('ctrl+s');
      press('F9');
      await panesBecome(s, { sidebar: true, list: false });
      press('ctrl+shift+s');
      await panesBecome(s, { sidebar: true, list: true });
      press('F9', 'ctrl+shift+s');
      await panesBecome(s, { sidebar: false, list: false });
      // Ctrl+B outside the note body still toggles the sidebar.
      await click(s, '.pane.list .row.note');
      press('ctrl+b');
      await panesBecome(s, { sidebar: true, list: false });
      press('ctrl+b');
      await panesBecome(s, { sidebar: false, list: false });
    });
  });

  it('the Keyboard Shortcuts dialog lists exactly the menu bar keys', async () => {
    await launched(driver, async (s) => {
      await ready(s);
      const { items } = await menuItems(s);
      const menuKeys = new Set(
        Object.values(items)
          .map((item) => item.accel)
          .filter(Boolean),
      );
      assert.equal((await activate(s, 'app.keyboard-shortcuts')).ok, true);
      await s.waitFor("return document.querySelector('.shortcuts-table') !== null", 5000);
      const rows = await s.execute(
        "return [...document.querySelectorAll('.shortcuts-table th')].map((th) => th.textContent)",
      );
      const listed = rows.filter((k) => k !== 'Esc').flatMap((k) => k.split(' / ').map(gtkForm));
      assert.equal(new Set(listed).size, listed.length, 'each key is listed once');
      assert.deepEqual(new Set(listed), menuKeys);
    });
  });
});
