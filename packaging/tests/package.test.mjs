// The Debian package as a user meets it: its desktop entry and metainfo
// valid, its files and Depends as built, then installed with apt-get on this
// machine, started from the desktop entry and through WebDriver on fresh data
// directories, and removed again without a file left behind. Installing
// needs root (or sudo without a password); a machine where Vexalune is
// already installed is left alone and the install checks are skipped.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, startXvfb } from '../../native/shell/tests/e2e/webdriver.mjs';
import { launched, texts, waitForList } from '../../native/shell/tests/e2e/app-session.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = resolve(root, process.env.BUILD_DIR ?? 'build');
const version = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;
const run = (cmd, args, options = {}) =>
  execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
const arch = run('dpkg', ['--print-architecture']).trim();
const deb = join(buildDir, `vexalune_${version}_${arch}.deb`);

const APP_ID = 'app.vexalune.Vexalune';
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const ICONS = ICON_SIZES.map((n) => `/usr/share/icons/hicolor/${n}x${n}/apps/${APP_ID}.png`);
const DESKTOP = `/usr/share/applications/${APP_ID}.desktop`;
const METAINFO = `/usr/share/metainfo/${APP_ID}.metainfo.xml`;
const WEB_EXTENSION = '/usr/lib/vexalune/web-extensions/libvexalune-reply-bytes.so';
const COPYRIGHT = '/usr/share/doc/vexalune/copyright';
const CHANGELOG = '/usr/share/doc/vexalune/changelog.gz';
const MAN_PAGE = '/usr/share/man/man1/vexalune.1.gz';
const EXPECTED_FILES = [
  '/usr/bin/vexalune',
  WEB_EXTENSION,
  DESKTOP,
  METAINFO,
  ...ICONS,
  COPYRIGHT,
  CHANGELOG,
  MAN_PAGE,
].sort();

// Width and height from a PNG's header.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is not a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// Package names of a Depends field, alternatives included.
const dependsNames = (field) =>
  field
    .split(/[,|]/)
    .map((d) => d.trim().split(/[\s(:]/)[0])
    .filter(Boolean);

// The package that holds a shared library the program needs.
function packageOfLibrary(soname) {
  const owners = run('dpkg', ['-S', `*/${soname}`])
    .split('\n')
    .filter((line) => line.includes(`-linux-gnu/${soname}`))
    .map((line) => line.split(':')[0]);
  assert.ok(owners.length > 0, `no package holds ${soname}`);
  return owners;
}

let extracted;
let entries;
before(() => {
  assert.ok(existsSync(deb), `${deb} is missing: run \`make deb\``);
  extracted = mkdtempSync(join(tmpdir(), 'vexalune-deb-'));
  run('dpkg-deb', ['-x', deb, extracted]);
  // "-rwxr-xr-x root/root 123 2026-12-17 02:00 ./usr/bin/vexalune"
  entries = run('dpkg-deb', ['-c', deb])
    .trim()
    .split('\n')
    .map((line) => {
      const m = /^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\.(\/.*?)\/?$/.exec(line);
      assert.ok(m, `unexpected listing line: ${line}`);
      return { mode: m[1], owner: m[2], path: m[3] };
    });
});

describe('the package file', () => {
  it('holds exactly the program, its web process extension, the desktop entry, the metainfo and the icons, owned by root', () => {
    const files = entries.filter((e) => !e.mode.startsWith('d'));
    assert.deepEqual(files.map((e) => e.path).sort(), EXPECTED_FILES);
    for (const e of entries) assert.equal(e.owner, 'root/root', e.path);
    const modes = Object.fromEntries(files.map((e) => [e.path, e.mode]));
    assert.equal(modes['/usr/bin/vexalune'], '-rwxr-xr-x');
    // A shared library is read, not run.
    for (const f of EXPECTED_FILES.filter((f) => f !== '/usr/bin/vexalune'))
      assert.equal(modes[f], '-rw-r--r--', f);
  });

  it('names the version of package.json, and Depends covers every library the program and its extension link', () => {
    const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
    assert.equal(field('Package'), 'vexalune');
    assert.equal(field('Version'), version);
    assert.equal(field('Architecture'), arch);
    const depends = dependsNames(field('Depends'));
    const linked = (file) =>
      run('objdump', ['-p', join(extracted, file)])
        .split('\n')
        .map((line) => /^\s*NEEDED\s+(\S+)/.exec(line)?.[1])
        .filter(Boolean);
    const needed = linked('usr/bin/vexalune');
    for (const lib of ['libgtk-3.so.0', 'libwebkit2gtk-4.1.so.0', 'libsqlite3.so.0'])
      assert.ok(needed.includes(lib), `the program does not link ${lib}`);
    const extensionNeeds = linked(WEB_EXTENSION.slice(1));
    assert.ok(extensionNeeds.includes('libwebkit2gtk-4.1.so.0'), extensionNeeds.join(', '));
    for (const soname of new Set([...needed, ...extensionNeeds])) {
      const owners = packageOfLibrary(soname);
      assert.ok(
        owners.some((p) => depends.includes(p)),
        `Depends lacks ${owners.join(' or ')} for ${soname}: ${depends.join(', ')}`,
      );
    }
  });

  it('has a desktop entry and metainfo that validate, and icons of the sizes their folders name', () => {
    run('desktop-file-validate', [join(extracted, DESKTOP)]);
    const desktop = readFileSync(join(extracted, DESKTOP), 'utf8');
    assert.match(desktop, /^Exec=vexalune$/m);
    assert.match(desktop, new RegExp(`^Icon=${APP_ID}$`, 'm'));
    const validation = spawnSync(
      'appstreamcli',
      ['validate', '--no-net', '--explain', join(extracted, METAINFO)],
      { encoding: 'utf8' },
    );
    assert.equal(validation.status, 0, validation.stdout + validation.stderr);
    ICON_SIZES.forEach((n, i) => assert.deepEqual(pngSize(join(extracted, ICONS[i])), [n, n]));
  });

  it('passes lintian with no error and no warning', () => {
    const lintian = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
    assert.equal(lintian.error, undefined, 'lintian cannot run: run `make setup-test`');
    const findings = lintian.stdout
      .split('\n')
      .filter((line) => /^[EW]: /.test(line))
      .join('\n');
    assert.equal(findings, '', 'lintian found');
    assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
  });

  it('names in its copyright file every package the interface bundles, as package-lock.json has it', () => {
    const text = readFileSync(join(extracted, COPYRIGHT), 'utf8');
    const lock = JSON.parse(readFileSync(join(root, 'package-lock.json'), 'utf8'));
    // What went into dist/, read from the source maps the build wrote.
    const bundled = new Set();
    for (const entry of readdirSync(join(root, 'dist'), { recursive: true })) {
      if (!String(entry).endsWith('.js.map')) continue;
      const map = JSON.parse(readFileSync(join(root, 'dist', String(entry)), 'utf8'));
      for (const source of map.sources) {
        const m = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(source);
        if (m) bundled.add(m[1]);
      }
    }
    for (const name of ['react', 'react-dom', '@tiptap/core', 'prosemirror-view', 'idb'])
      assert.ok(bundled.has(name), `${name} is not in the bundle's source maps`);
    const listed = new Map(
      [
        ...text.matchAll(
          /^Files: node_modules\/(\S+)\/\*\n(?:.+\n)*?License: (\S+)\nComment: (\S+) (\S+),/gm,
        ),
      ].map((m) => [m[1], { license: m[2], name: m[3], version: m[4] }]),
    );
    assert.deepEqual([...listed.keys()].sort(), [...bundled].sort());
    for (const [name, entry] of listed) {
      const locked = lock.packages[`node_modules/${name}`];
      assert.equal(locked.dev, undefined, `${name} is a development package`);
      assert.deepEqual(entry, { license: locked.license, name, version: locked.version });
    }
    // Each licence named once with its text, the program's own first.
    assert.match(
      text,
      /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m,
    );
    assert.match(text, /^Files: \*\nCopyright: .+\nLicense: \S+/m);
    for (const license of new Set([...listed.values()].map((e) => e.license)))
      assert.match(text, new RegExp(`^License: ${license}\n \\S`, 'm'), `no text for ${license}`);
  });

  it('carries the changelog of this version and a manual page of its options, files and variables', () => {
    const changelog = execFileSync('zcat', [join(extracted, CHANGELOG)], { encoding: 'utf8' });
    assert.match(changelog, new RegExp(`^vexalune \\(${version.replaceAll('.', '\\.')}\\) `));
    const man = spawnSync('man', ['-l', '--warnings', join(extracted, MAN_PAGE)], {
      encoding: 'utf8',
      env: { ...process.env, MANWIDTH: '80' },
    });
    assert.equal(man.stderr, '');
    const page = man.stdout;
    for (const word of [
      '--automation',
      'VEXALUNE_DATA_DIR',
      'VEXALUNE_SYNC_URL',
      'VEXALUNE_SYNC_USER',
      'VEXALUNE_SYNC_PASSWORD',
      'VEXALUNE_SYNC_DEBUG',
      'XDG_CONFIG_HOME',
      'sync.ini',
      'vexalune.db',
      'secret-tool',
    ])
      assert.ok(page.includes(word), `the manual page does not name ${word}`);
  });

  it('has metainfo naming the release being built, its desktop entry and a committed screenshot', () => {
    const xml = readFileSync(join(extracted, METAINFO), 'utf8');
    assert.match(xml, /<metadata_license>CC0-1\.0<\/metadata_license>/);
    const release = /<release version="([^"]+)" date="(\d{4}-\d{2}-\d{2})"/.exec(xml);
    assert.ok(release, 'no dated release');
    assert.equal(release[1], version);
    assert.ok(!Number.isNaN(Date.parse(release[2])), release[2]);
    assert.match(
      xml,
      new RegExp(`<launchable type="desktop-id">${basename(DESKTOP)}</launchable>`),
    );
    const image =
      /<image type="source" width="(\d+)" height="(\d+)">(https:\/\/[^<]+)<\/image>/.exec(xml);
    assert.ok(image, 'no https screenshot with its size');
    const committed = join(root, 'packaging/screenshots', basename(new URL(image[3]).pathname));
    assert.deepEqual(pngSize(committed), [Number(image[1]), Number(image[2])]);
  });
});

// The system folders the package puts files in, every path under them.
const WATCHED = [
  '/usr/bin',
  '/usr/share/applications',
  '/usr/share/icons/hicolor',
  '/usr/share/metainfo',
  '/usr/share/man/man1',
  '/usr/share/doc/vexalune',
];
function snapshot() {
  const paths = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      paths.push(path);
      if (entry.isDirectory()) walk(path);
    }
  };
  for (const dir of WATCHED) if (existsSync(dir)) walk(dir);
  return paths.sort();
}

// Every process below `pid`, however deep (the web process may sit in a sandbox).
function descendants(pid) {
  const all = [];
  const walk = (parent) => {
    const children = spawnSync('pgrep', ['-P', String(parent)], { encoding: 'utf8' })
      .stdout.split('\n')
      .filter(Boolean)
      .map(Number);
    for (const child of children) {
      all.push(child);
      walk(child);
    }
  };
  walk(pid);
  return all;
}
const mapsFile = (pid, file) => {
  try {
    return readFileSync(`/proc/${pid}/maps`, 'utf8').includes(file);
  } catch {
    return false;
  }
};

const isRoot = process.getuid() === 0;
const asRoot = (cmd, args) =>
  run(isRoot ? cmd : 'sudo', isRoot ? args : ['-n', cmd, ...args], {
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
const packageStatus = () =>
  spawnSync('dpkg-query', ['-W', '-f=${Status}', 'vexalune'], { encoding: 'utf8' }).stdout;
const APT = ['-y', '-q', '-o', 'DPkg::Lock::Timeout=120'];

function whyNotInstall() {
  if (!isRoot && spawnSync('sudo', ['-n', 'true']).status !== 0)
    return 'installing needs root or sudo without a password';
  if (packageStatus().includes('installed') && !packageStatus().includes('not-installed'))
    return 'a vexalune package is already installed on this machine';
  const present = EXPECTED_FILES.filter((f) => existsSync(f));
  if (present.length > 0) return `already on this machine: ${present.join(', ')}`;
  return null;
}

describe('installed on this machine', { skip: whyNotInstall() ?? false }, () => {
  let before_;
  // Nothing of the package was here before, so whatever is left at the end is ours.
  let ours = false;
  let driver;
  const freshDirs = () => ({
    data: mkdtempSync(join(tmpdir(), 'vexalune-pkg-data-')),
    config: mkdtempSync(join(tmpdir(), 'vexalune-pkg-config-')),
  });

  before(() => {
    before_ = snapshot();
    ours = true;
    // The local file only: every dependency must be here already, so apt
    // has nothing to fetch.
    const planned = asRoot('apt-get', ['install', '-s', ...APT, deb])
      .split('\n')
      .filter((line) => line.startsWith('Inst '))
      .map((line) => line.split(' ')[1]);
    assert.deepEqual(planned, ['vexalune']);
    asRoot('apt-get', ['install', ...APT, deb]);
  });

  after(() => {
    driver?.stop();
    const status = packageStatus();
    if (ours && status !== '' && !status.endsWith('not-installed'))
      asRoot('dpkg', ['--purge', 'vexalune']);
  });

  it('puts every file of the package in place and the program on the PATH', () => {
    assert.equal(packageStatus(), 'install ok installed');
    const listed = run('dpkg', ['-L', 'vexalune'])
      .trim()
      .split('\n')
      .filter((p) => !statSync(p).isDirectory());
    assert.deepEqual(listed.sort(), EXPECTED_FILES);
    assert.equal(
      run('sh', ['-c', 'command -v vexalune'], { env: { PATH: '/usr/bin:/bin' } }).trim(),
      '/usr/bin/vexalune',
    );
  });

  it('starts from its desktop entry on a fresh data directory and writes the demo library', async () => {
    const xvfb = await startXvfb();
    const dirs = freshDirs();
    const env = {
      ...process.env,
      DISPLAY: xvfb.display,
      VEXALUNE_DATA_DIR: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      GSETTINGS_BACKEND: 'memory',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    try {
      // The program keeps the descriptors it inherits: no pipes to wait on.
      execFileSync('gtk-launch', [APP_ID], { env, stdio: ['ignore', 'inherit', 'inherit'] });
      const xdotool = (...args) => spawnSync('xdotool', args, { encoding: 'utf8', env });
      const deadline = Date.now() + 20000;
      let window = '';
      let notes = 0;
      // The page seeds the demo library when it first asks for it.
      while (Date.now() < deadline && notes < 6) {
        window ||= xdotool('search', '--onlyvisible', '--classname', 'vexalune').stdout.trim();
        const db = join(dirs.data, 'vexalune.db');
        // Read while the program writes: a busy or half-made file reads as no notes yet.
        if (existsSync(db))
          notes = Number(
            spawnSync('sqlite3', [db, 'SELECT COUNT(*) FROM notes'], { encoding: 'utf8' }).stdout,
          );
        await new Promise((r) => setTimeout(r, 200));
      }
      assert.notEqual(window, '', 'no window appeared');
      assert.equal(notes, 6);
      const xid = window.split('\n')[0];
      const pid = Number(xdotool('getwindowpid', xid).stdout.trim());
      assert.ok(pid > 0, 'the window names no process');
      // The installed program found its extension: its web process maps it.
      assert.ok(
        descendants(pid).some((child) => mapsFile(child, WEB_EXTENSION)),
        `no web process of ${pid} loaded ${WEB_EXTENSION}`,
      );
      xdotool('windowfocus', '--sync', xid);
      xdotool('key', '--clearmodifiers', 'ctrl+q');
      const quitBy = Date.now() + 15000;
      while (existsSync(`/proc/${pid}`) && Date.now() < quitBy)
        await new Promise((r) => setTimeout(r, 100));
      const stillRunning = existsSync(`/proc/${pid}`);
      if (stillRunning) process.kill(pid);
      assert.equal(stillRunning, false, 'Ctrl+Q did not end the program');
    } finally {
      xvfb.stop();
    }
  });

  it('shows the demo library in its window, the notes the library file holds', async () => {
    // The WebDriver starts the launcher, which runs this program.
    process.env.VEXALUNE_BINARY = '/usr/bin/vexalune';
    process.env.GSETTINGS_BACKEND = 'memory';
    process.env.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
    driver = await Driver.start();
    const dirs = freshDirs();
    let shown;
    await launched(
      driver,
      async (s) => {
        await waitForList(s);
        assert.deepEqual(await texts(s, '.row.smart .name'), [
          'All Notes',
          'Inbox',
          'Archive',
          'Trash',
        ]);
        shown = await texts(s, '.pane.list .row.note .name');
      },
      { dataDir: dirs.data, extraArgs: [`--vx-env=XDG_CONFIG_HOME=${dirs.config}`] },
    );
    const stored = run('sqlite3', [join(dirs.data, 'vexalune.db'), 'SELECT title FROM notes'])
      .trim()
      .split('\n');
    assert.equal(shown.length, 6);
    assert.deepEqual([...shown].sort(), stored.sort());
  });

  it('is taken away by apt-get remove, every file with it', () => {
    asRoot('apt-get', ['remove', ...APT, 'vexalune']);
    assert.ok(!packageStatus().includes('ok installed'), packageStatus());
    for (const f of EXPECTED_FILES) assert.equal(existsSync(f), false, `${f} is left`);
    assert.equal(existsSync(dirname(dirname(WEB_EXTENSION))), false, 'its folder is left');
    assert.deepEqual(snapshot(), before_);
  });
});
