// The sync server with one proxy port per machine, and the machines: real
// application instances, each under its own Xvfb and WebKitWebDriver, each
// on its own data directory, all signed in as the same user.
import { readFileSync, rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { processTree, statusBytes } from '../../../shell/tests/e2e/big-inputs.mjs';
import { Driver } from '../../../shell/tests/e2e/webdriver.mjs';
import { startTestServer, userDatabase } from '../test_server_client.mjs';
import { PAGE_HELPER } from './page_helper.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startServer(proxies) {
  const server = await startTestServer({ VEXALUNE_TEST_PROXIES: String(proxies) });
  return {
    ...server,
    // Rules for every port, their chances drawn from `seed`.
    async faults(rules, seed) {
      const body = seed === undefined ? rules : { seed, rules };
      const r = await fetch(`${server.proxy}/__proxy/rules`, {
        method: 'PUT',
        body: JSON.stringify(body),
      });
      if (!r.ok) throw new Error(`the proxy refused the rules: ${r.status}`);
    },
    async traffic(url, reset = false) {
      const r = await fetch(`${url}/__proxy/stats`, { method: reset ? 'PUT' : 'GET' });
      return r.json();
    },
    // The user's documents on the server that hold conflicting revisions.
    async conflicted() {
      const auth = Buffer.from(`${server.user}:${server.password}`).toString('base64');
      const r = await fetch(
        `${server.server}/${userDatabase(server.user)}/_all_docs?include_docs=true&conflicts=true`,
        { headers: { Authorization: `Basic ${auth}` } },
      );
      if (!r.ok) throw new Error(`the server did not list the documents: ${r.status}`);
      const { rows } = await r.json();
      return rows.filter((row) => row.doc?._conflicts?.length > 0).map((row) => row.id);
    },
  };
}

class Machine {
  constructor(name, driver, session, proxy) {
    this.name = name;
    this.driver = driver;
    this.session = session;
    this.dataDir = session.dataDir;
    this.proxy = proxy;
    this.queue = Promise.resolve();
  }

  // One WebDriver command at a time per session.
  serial(fn) {
    const next = this.queue.then(fn, fn);
    this.queue = next.catch(() => {});
    return next;
  }

  async call(command, payload, timeoutMs = 120000) {
    const reply = await this.serial(() =>
      this.session.invoke(command, payload === undefined ? undefined : { payload }, timeoutMs),
    );
    if (!reply.ok) throw new Error(`${this.name} ${command}: ${JSON.stringify(reply.error)}`);
    return reply.value;
  }

  step(op) {
    return this.serial(() =>
      this.session.executeAsync(
        'const done = arguments[1]; window.__soak.run(arguments[0]).then(done, (e) => done({ rejected: String(e) }));',
        op,
      ),
    );
  }

  status() {
    return this.call('vx_sync_status');
  }

  pid() {
    return Number(readFileSync(`${this.session.statusFile}.pid`, 'utf8'));
  }

  // The peak resident memory of each of its processes, summed, in MiB.
  peakMemoryMiB() {
    return processTree(this.pid()).reduce((sum, p) => sum + statusBytes(p, 'VmHWM'), 0) / 2 ** 20;
  }

  // Its data directory and status file, once it has ended.
  remove() {
    rmSync(this.dataDir, { recursive: true, force: true });
    rmSync(dirname(this.session.statusFile), { recursive: true, force: true });
  }

  // File > Quit; answers the exit status.
  async quit() {
    await this.serial(() =>
      this.session.execute(`setTimeout(() => window.vexaluneShell.invoke(
        'automation_activate_menu_item', { payload: { action: 'app.quit' } }), 50); return null`),
    );
    const status = await this.session.exitStatus(60000);
    await this.session.endApplication().catch(() => {});
    return status;
  }
}

export async function startMachines(server, names) {
  const drivers = await Promise.all(names.map(() => Driver.start()));
  const machines = [];
  try {
    for (const [i, name] of names.entries()) {
      const proxy = server.proxies[i];
      const session = await drivers[i].launch({
        extraArgs: [
          `--vx-env=VEXALUNE_SYNC_URL=${proxy}`,
          `--vx-env=VEXALUNE_SYNC_USER=${server.user}`,
          `--vx-env=VEXALUNE_SYNC_PASSWORD=${server.password}`,
        ],
      });
      await session.setScriptTimeout(300000);
      const machine = new Machine(name, drivers[i], session, proxy);
      await machine.serial(() => session.execute(PAGE_HELPER));
      machines.push(machine);
    }
  } catch (error) {
    for (const d of drivers) d.stop();
    throw error;
  }
  return {
    machines,
    stop() {
      for (const d of drivers) d.stop();
    },
  };
}

export { sleep };
