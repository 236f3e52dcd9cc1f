// Steps shared by the suites that drive the real application's interface:
// sessions on fresh data directories, elements, windows, the menu bar and
// the database file.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Driver } from './webdriver.mjs';

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The suite's driver (its own Xvfb and WebKitWebDriver), started before its
// first test and stopped after its last; usable as the driver itself. Its
// methods can be taken before it starts (`const { xdotool } = driver`).
export function suiteDriver() {
  let started;
  before(async () => {
    started = await Driver.start();
  });
  after(() => started?.stop());
  const running = () => {
    if (!started) throw new Error('the suite driver is not started yet');
    return started;
  };
  return new Proxy(
    {},
    {
      get(_, key) {
        if (typeof Driver.prototype[key] === 'function')
          return (...args) => running()[key](...args);
        return running()[key];
      },
    },
  );
}

// The suite's driver and `launched` on it, for the suites that make their
// own sessions.
export function suiteSessions() {
  const driver = suiteDriver();
  return { driver, launched: (fn, options) => launched(driver, fn, options) };
}

// Runs `fn` on a new session of `driver`, which is ended whatever happens.
export async function launched(driver, fn, options) {
  const session = await driver.launch(options);
  try {
    await session.setScriptTimeout(options?.scriptTimeoutMs ?? 20000);
    await fn(session);
  } finally {
    await session.quit().catch(() => {});
  }
  return session;
}

// File > Quit as a user chooses it; the windows save what is still unsaved
// and the application must end cleanly. From a timer, so that the script has
// returned before the process ends.
export async function quitByMenu(s) {
  await s.execute(`setTimeout(() => window.vexaluneShell.invoke(
    'automation_activate_menu_item', { payload: { action: 'app.quit' } }), 50); return null`);
  assert.equal(await s.exitStatus(20000), 0, 'the application ended cleanly');
}

// Runs `fn` in the application once `ready` holds, then quits it with
// File > Quit; answers the session (its data directory).
export function inApp(driver, fn, { dataDir, ready } = {}) {
  return launched(
    driver,
    async (s) => {
      if (ready) await ready(s);
      await fn(s);
      await quitByMenu(s);
    },
    { dataDir },
  );
}

export async function find(s, css) {
  const found = await s.req('POST', '/element', { using: 'css selector', value: css });
  return found[ELEMENT];
}
export const click = async (s, css) => s.req('POST', `/element/${await find(s, css)}/click`, {});
export const type = async (s, css, text) =>
  s.req('POST', `/element/${await find(s, css)}/value`, { text });
export const texts = (s, css) =>
  s.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)', css);

export function readDatabase(dataDir, sql) {
  const script =
    'import sqlite3, sys, json; c = sqlite3.connect(sys.argv[1]); print(json.dumps(c.execute(sys.argv[2]).fetchall()))';
  return JSON.parse(
    execFileSync('python3', ['-c', script, join(dataDir, 'vexalune.db'), sql], {
      encoding: 'utf8',
    }),
  );
}

// JSON as the native store writes a document: compact, the keys of every
// object in byte order, so that equal content reads equal.
export function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object')
    return `{${Object.keys(value)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`)
      .join(',')}}`;
  return JSON.stringify(value);
}

// Rows of a query on the closed library file, as objects by column name.
export function queryRows(dataDir, sql) {
  const out = execFileSync('sqlite3', ['-json', join(dataDir, 'vexalune.db'), sql], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return out.trim() === '' ? [] : JSON.parse(out);
}

// Polls `script` until its answer equals `expected`; asserts the last answer
// seen when it never does.
export async function answerBecomes(s, script, expected, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let seen;
  for (;;) {
    seen = await s.execute(script);
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    if (Date.now() > deadline) break;
    await sleep(50);
  }
  assert.deepEqual(seen, expected);
}

export async function waitForList(s) {
  await s.waitFor("return document.querySelectorAll('.pane.list .row.note.on').length > 0", 20000);
}

export async function ok(reply) {
  const r = await reply;
  assert.equal(r.ok, true, `expected success, got ${JSON.stringify(r)}`);
  return r.value;
}

export const label = (s) => s.execute('return window.vexaluneShell.window.label');
export const windowTitle = (s) =>
  s.executeAsync(
    'const done = arguments[0]; window.vexaluneShell.window.title().then(done, (e) => done(e));',
  );

export async function rejected(reply) {
  const r = await reply;
  assert.equal(r.ok, false, `expected a rejection, got ${JSON.stringify(r)}`);
  return r.error;
}

// Chooses a menu item as a click in the current window would: { ok, value },
// the value true when the item was enabled.
export function activate(s, action, target) {
  return s.invoke('automation_activate_menu_item', {
    payload: target ? { action, target } : { action },
  });
}

export async function switchTo(s, handle) {
  await s.req('POST', '/window', { handle });
}

// Switches to the window with this label; returns its handle.
export async function switchToLabel(s, wanted, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    for (const handle of await s.windowHandles()) {
      await switchTo(s, handle);
      const current = await label(s).catch(() => null);
      if (current === wanted) return handle;
    }
    if (Date.now() > deadline) throw new Error(`no window labelled ${wanted}`);
    await sleep(100);
  }
}

export async function waitForHandles(s, count, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const handles = await s.windowHandles();
    if (handles.length === count) return handles;
    if (Date.now() > deadline) throw new Error(`expected ${count} windows, have ${handles.length}`);
    await sleep(50);
  }
}

// The menu bar as the current window shows it, and its items by action (and target).
export async function menuItems(s) {
  const menus = await ok(s.invoke('automation_menu_bar'));
  const items = {};
  const walk = (list, path) => {
    for (const item of list) {
      if (item.items) walk(item.items, [...path, item.label]);
      else if (item.action)
        items[item.target ? `${item.action}:${item.target}` : item.action] = { ...item, path };
    }
  };
  walk(menus, []);
  return { menus, items };
}

export async function waitForMenu(s, predicate, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const menu = await menuItems(s);
    if (predicate(menu)) return menu;
    if (Date.now() > deadline) throw new Error('the menu bar did not change');
    await sleep(50);
  }
}
