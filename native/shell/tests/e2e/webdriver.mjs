// A small WebDriver client over fetch, enough to drive the application
// through WebKitWebDriver: sessions, scripts, navigation and windows.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

const here = dirname(fileURLToPath(import.meta.url));
const launcher = join(here, 'launch-app.sh');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`WebDriver ${status}: ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

// A private X server on a display it picks itself (no race with other
// servers starting at the same time). Without -noreset the server resets
// whenever its last client leaves, and a client connecting during that reset
// is refused: an application started right after the previous one ended
// then cannot open the display.
export async function startXvfb() {
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'],
    {
      stdio: ['ignore', 'ignore', 'inherit', 'pipe'],
    },
  );
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 15000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, stop: () => xvfb.kill() };
}

export class Driver {
  static async start() {
    const xvfb = await startXvfb();
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'ignore', 'inherit'],
      env: { ...process.env, DISPLAY: xvfb.display },
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    driver.xvfb = xvfb;
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        await driver.request('GET', '/status', undefined, 1000);
        return driver;
      } catch (e) {
        if (Date.now() > deadline) throw e;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    // Handed around as a plain function to the helpers that act through X.
    this.xdotool = this.xdotool.bind(this);
  }

  async request(method, path, body, timeoutMs = 30000) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await response.json();
    if (!response.ok) throw new WebDriverError(response.status, json.value);
    return json.value;
  }

  // Starts the application on a fresh data directory (or the one given);
  // with `xdgDataHome`, on the default data directory under that folder.
  async launch({ dataDir, extraArgs = [], xdgDataHome } = {}) {
    const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'vexalune-e2e-'));
    const dirArg = xdgDataHome ? `--vx-xdg-data-home=${xdgDataHome}` : `--vx-data-dir=${dir}`;
    const statusFile = join(mkdtempSync(join(tmpdir(), 'vexalune-status-')), 'status');
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'Vexalune',
          'webkitgtk:browserOptions': {
            binary: launcher,
            args: [dirArg, `--vx-status-file=${statusFile}`, '--automation', ...extraArgs],
          },
        },
      },
    });
    return new Session(this, value.sessionId, dir, statusFile, value.capabilities);
  }

  // The environment of a program on this driver's own X server.
  x11Env() {
    return { ...process.env, DISPLAY: this.xvfb.display };
  }

  // Runs xdotool against this driver's own X server.
  xdotool(...args) {
    return execFileSync('xdotool', args.map(String), { encoding: 'utf8', env: this.x11Env() });
  }

  stop() {
    this.child.kill();
    this.xvfb?.stop();
  }
}

export class Session {
  constructor(driver, id, dataDir, statusFile, capabilities) {
    this.driver = driver;
    this.id = id;
    this.dataDir = dataDir;
    this.statusFile = statusFile;
    this.capabilities = capabilities;
  }

  req(method, path, body, timeoutMs) {
    return this.driver.request(method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  execute(script, ...args) {
    return this.req('POST', '/execute/sync', { script, args });
  }

  // `script` is a function body whose last argument is the callback.
  executeAsync(script, ...args) {
    return this.req('POST', '/execute/async', { script, args });
  }

  // Calls a command through the page's shell interface: { ok, value } or
  // { ok: false, error }. `timeoutMs` bounds the driver's answer (30 s unless
  // given; the script timeout still applies).
  invoke(command, args, timeoutMs) {
    return this.req(
      'POST',
      '/execute/async',
      {
        script: `const done = arguments[arguments.length - 1];
       const a = arguments[1] === null ? undefined : arguments[1];
       window.vexaluneShell.invoke(arguments[0], a).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error }));`,
        args: [command, args === undefined ? null : args],
      },
      timeoutMs,
    );
  }

  async setScriptTimeout(ms) {
    await this.req('POST', '/timeouts', { script: ms });
  }

  url() {
    return this.req('GET', '/url');
  }

  navigate(url) {
    return this.req('POST', '/url', { url });
  }

  windowHandles() {
    return this.req('GET', '/window/handles');
  }

  // Ends the session; the application closes its window and exits.
  async quit() {
    await this.req('DELETE', '');
  }

  // Ends the application if it outlived its session: a page that listens
  // for close requests and never answers holds its window open, and an
  // application left running would take the next session's X keys.
  async endApplication(timeoutMs = 5000) {
    if (existsSync(this.statusFile)) return;
    let pid;
    try {
      pid = Number(readFileSync(`${this.statusFile}.pid`, 'utf8'));
    } catch {
      return;
    }
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      return;
    }
    // Gone, or a zombie nobody has reaped yet: either way off the display.
    const ended = () => {
      try {
        return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
      } catch {
        return true;
      }
    };
    const deadline = Date.now() + timeoutMs;
    while (!ended()) {
      if (Date.now() > deadline) throw new Error(`the application (process ${pid}) did not end`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  async exitStatus(timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (existsSync(this.statusFile)) {
        const text = readFileSync(this.statusFile, 'utf8').trim();
        if (text !== '') return Number(text);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    return null;
  }

  // A shell call from the page, answered on the shell's main thread as it
  // arrives. Once it is answered, the shell has handled every call this page
  // made before it, window close requests those calls queued included (GTK
  // runs them before it reads the next call), and this page has received
  // every event the shell sent it before.
  async roundTrip() {
    const reply = await this.executeAsync(`const done = arguments[0];
      window.vexaluneShell.window.title().then(() => done(null), (e) => done(String(e)));`);
    if (reply !== null) throw new Error(`the round trip failed: ${reply}`);
  }

  // Waits until `count` windows are open; their handles by window label.
  async windowsByLabel(count, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    let handles = await this.windowHandles();
    while (handles.length < count) {
      if (Date.now() > deadline)
        throw new Error(`expected ${count} windows, have ${handles.length}`);
      await new Promise((r) => setTimeout(r, 100));
      handles = await this.windowHandles();
    }
    const byLabel = {};
    for (const handle of handles) {
      await this.req('POST', '/window', { handle });
      byLabel[await this.execute('return window.vexaluneShell.window.label')] = handle;
    }
    return byLabel;
  }

  async waitFor(script, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
