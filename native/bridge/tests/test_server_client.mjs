// How the bridge's tests reach their sync server: test_server.mjs started as
// a child process, its addresses read from the line it prints first, and
// the user's database named as the bridge names it.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// The server's addresses and admin ({ server, proxy, proxies, user,
// password }) and `stop`, which ends it. `env` is added to its environment.
export async function startTestServer(env = {}) {
  const child = spawn(process.execPath, [join(here, 'test_server.mjs')], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const server = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', (l) => resolve(JSON.parse(l)));
    child.once('exit', (code) => reject(new Error(`test server exited with ${code}`)));
  });
  return { ...server, stop: () => child.stdin.end() };
}

// The user's database, named as the bridge names it.
export function userDatabase(user) {
  const part = (t) =>
    [...Buffer.from(t)]
      .map((c) =>
        /[a-z0-9]/.test(String.fromCharCode(c))
          ? String.fromCharCode(c)
          : '_' + c.toString(16).padStart(2, '0'),
      )
      .join('');
  return `vexalune-${part(user)}-${part('Vexalune')}`;
}
