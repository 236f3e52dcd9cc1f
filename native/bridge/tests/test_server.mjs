// The sync server of the bridge's tests: a PouchDB Server on a free port with
// a fresh data folder and an admin made first, or the CouchDB named by
// VEXALUNE_TEST_COUCHDB_URL, and in front of it a small HTTP proxy that
// injects faults. Prints one line of JSON with both addresses, then serves
// until its standard input closes.
//
// Proxy rules arrive as PUT /__proxy/rules with a JSON array; each rule has
// `match` (a regular expression tested on "METHOD /path?query"), `skip` (let
// that many matching requests through first), `times` (apply that often; all
// when absent), `every` (apply to every n-th matching request only), `chance`
// (apply to that share of matching requests, drawn from a generator seeded
// by the `seed` of a body {seed, rules} in place of the bare array) and one
// action: `delayMs` (a number, or [min, max] drawn the same way), `status`
// (answer it without forwarding), `drop` (close the connection before the
// server sees the request), `cut` ("after": the server handles the request
// and the connection closes before its answer; "mid": half the answer is
// sent, then the connection closes), `refuseDoc` (a _bulk_docs
// request saves every document but that id, or the first with "*", whose
// answer is "forbidden"),
// `body` (answer 200 with this text instead of the server's), or `replace`
// ({find, hex}: the server's answer with each `find` written as those bytes).

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..', '..');
const admin = { user: 'vexalune-admin', password: 'admin-secret' };

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function request(url, { method = 'GET', body, auth } = {}) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    const headers = { 'Content-Type': 'application/json' };
    if (auth)
      headers.Authorization =
        'Basic ' + Buffer.from(`${auth.user}:${auth.password}`).toString('base64');
    const req = http.request(
      { host: u.hostname, port: u.port, path: u.pathname + u.search, method, headers },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () =>
          resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }),
        );
      },
    );
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

async function startPouch() {
  const data = mkdtempSync(join(tmpdir(), 'vx-pouch-'));
  const port = await freePort();
  const bin = join(root, 'node_modules', 'pouchdb-server', 'bin', 'pouchdb-server');
  // The server keeps its config.json in the working folder: a fresh one each run.
  const child = spawn(process.execPath, [bin, '--port', String(port), '--dir', data], {
    cwd: data,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 300; i++) {
    try {
      const r = await request(url + '/');
      if (r.status === 200) break;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const made = await request(`${url}/_config/admins/${admin.user}`, {
    method: 'PUT',
    body: JSON.stringify(admin.password),
  });
  if (made.status !== 200) throw new Error('could not make the admin: ' + made.body);
  return {
    url,
    admin,
    stop() {
      child.kill('SIGKILL');
      rmSync(data, { recursive: true, force: true });
    },
  };
}

function externalServer() {
  const u = new URL(process.env.VEXALUNE_TEST_COUCHDB_URL);
  const auth = { user: decodeURIComponent(u.username), password: decodeURIComponent(u.password) };
  u.username = '';
  u.password = '';
  return { url: u.toString().replace(/\/$/, ''), admin: auth, stop() {} };
}

let rules = [];
const counts = new Map();
// mulberry32: the faults of one seed fall the same way for the same requests.
let randomState = 1;
function random() {
  randomState = (randomState + 0x6d2b79f5) | 0;
  let t = randomState;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
// Traffic through each port of the proxy, for benchmarks: GET /__proxy/stats
// reads that port's, PUT /__proxy/stats starts it again.
const freshStats = () => ({ requests: 0, bytesUp: 0, bytesDown: 0 });

function ruleFor(line) {
  for (const [i, rule] of rules.entries()) {
    if (!new RegExp(rule.match).test(line)) continue;
    const seen = counts.get(i) ?? 0;
    counts.set(i, seen + 1);
    const skip = rule.skip ?? 0;
    if (seen < skip) continue;
    if (rule.times !== undefined && seen - skip >= rule.times) continue;
    if (rule.every !== undefined && (seen - skip) % rule.every !== rule.every - 1) continue;
    if (rule.chance !== undefined && random() >= rule.chance) continue;
    return rule;
  }
  return null;
}

function forward(target, req, body, done) {
  const u = new URL(target);
  const headers = { ...req.headers, host: u.host, 'content-length': Buffer.byteLength(body) };
  const out = http.request(
    { host: u.hostname, port: u.port, path: req.url, method: req.method, headers },
    (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => done(null, res, Buffer.concat(chunks)));
    },
  );
  out.on('error', (e) => done(e));
  out.end(body);
}

function delayOf(rule) {
  if (!Array.isArray(rule?.delayMs)) return rule?.delayMs ?? 0;
  const [min, max] = rule.delayMs;
  return min + Math.floor(random() * (max - min + 1));
}

async function startProxy(target) {
  const port = await freePort();
  let stats = freshStats();
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      let body = Buffer.concat(chunks);
      if (req.url === '/__proxy/rules' && req.method === 'PUT') {
        const given = JSON.parse(body.toString() || '[]');
        rules = Array.isArray(given) ? given : given.rules;
        if (!Array.isArray(given) && given.seed !== undefined) randomState = given.seed | 0;
        counts.clear();
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"ok":true}');
        return;
      }
      if (req.url === '/__proxy/stats') {
        if (req.method === 'PUT') stats = freshStats();
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(stats));
        return;
      }
      stats.requests += 1;
      stats.bytesUp += body.length;
      const rule = ruleFor(`${req.method} ${req.url}`);
      const delay = delayOf(rule);
      if (delay > 0) await new Promise((r) => setTimeout(r, delay));
      if (rule?.drop) {
        req.socket.destroy();
        return;
      }
      if (rule?.body !== undefined) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(rule.body);
        return;
      }
      if (rule?.status) {
        res.writeHead(rule.status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: 'proxy', reason: `injected ${rule.status}` }));
        return;
      }
      let refused = null;
      if (rule?.refuseDoc && req.url.includes('/_bulk_docs')) {
        const parsed = JSON.parse(body.toString());
        const index =
          rule.refuseDoc === '*' ? 0 : parsed.docs.findIndex((d) => d._id === rule.refuseDoc);
        if (index >= 0 && index < parsed.docs.length) {
          refused = { index, id: parsed.docs[index]._id };
          parsed.docs.splice(index, 1);
          body = Buffer.from(JSON.stringify(parsed));
        }
      }
      forward(target, req, body, (error, upstream, answer) => {
        if (error || rule?.cut === 'after') {
          req.socket.destroy();
          return;
        }
        const headers = { ...upstream.headers };
        delete headers['content-length'];
        delete headers['transfer-encoding'];
        if (refused !== null) {
          const results = JSON.parse(answer.toString());
          results.splice(refused.index, 0, {
            id: refused.id,
            error: 'forbidden',
            reason: 'refused by the proxy',
          });
          answer = Buffer.from(JSON.stringify(results));
        }
        if (rule?.replace) {
          const find = Buffer.from(rule.replace.find);
          const bytes = Buffer.from(rule.replace.hex, 'hex');
          const parts = [];
          let at = 0;
          for (let i = answer.indexOf(find); i >= 0; i = answer.indexOf(find, at)) {
            parts.push(answer.subarray(at, i), bytes);
            at = i + find.length;
          }
          parts.push(answer.subarray(at));
          answer = Buffer.concat(parts);
        }
        headers['content-length'] = answer.length;
        if (rule?.cut === 'mid') {
          const half = answer.subarray(0, Math.floor(answer.length / 2));
          stats.bytesDown += half.length;
          res.writeHead(upstream.statusCode, headers);
          res.write(half, () => req.socket.destroy());
          return;
        }
        stats.bytesDown += answer.length;
        res.writeHead(upstream.statusCode, headers);
        res.end(answer);
      });
    });
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${port}`, close: () => server.close() };
}

const backend = process.env.VEXALUNE_TEST_COUCHDB_URL ? externalServer() : await startPouch();
const proxies = [];
for (let i = 0; i < Math.max(1, Number(process.env.VEXALUNE_TEST_PROXIES ?? 1)); i++)
  proxies.push(await startProxy(backend.url));
process.stdout.write(
  JSON.stringify({
    server: backend.url,
    proxy: proxies[0].url,
    proxies: proxies.map((p) => p.url),
    user: backend.admin.user,
    password: backend.admin.password,
  }) + '\n',
);
const stop = () => {
  backend.stop();
  process.exit(0);
};
process.stdin.on('end', stop);
process.stdin.on('close', stop);
process.stdin.resume();
process.on('SIGTERM', stop);
