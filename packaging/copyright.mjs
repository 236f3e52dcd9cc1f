// Writes the package's machine-readable copyright file: the program's own
// licence, then every JavaScript package the built interface holds, found in
// the source maps of dist/ and described from package-lock.json, each licence
// with its text taken from the package's own licence file.
//
//   node packaging/copyright.mjs ROOT DIST OUT
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const FORMAT = 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/';
const FONT = /\.(woff2?|ttf|otf|eot)$/i;
// Licences Debian ships the text of in /usr/share/common-licenses.
const COMMON = new Set([
  'Apache-2.0',
  'CC0-1.0',
  'GPL-2',
  'GPL-3',
  'LGPL-2.1',
  'LGPL-3',
  'MPL-2.0',
]);

function fail(message) {
  process.stderr.write(`copyright: ${message}\n`);
  process.exit(1);
}

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath, e.name));
}

// The lock's key of the package a bundled module came from:
// "../node_modules/a/node_modules/@s/b/x.js" gives "node_modules/a/node_modules/@s/b".
export function lockKeyOfSource(source) {
  const first = source.indexOf('node_modules/');
  if (first < 0) return null;
  const last = source.lastIndexOf('node_modules/');
  const parts = source.slice(last + 'node_modules/'.length).split('/');
  const length = parts[0].startsWith('@') ? 2 : 1;
  if (parts.length <= length) return null;
  return `${source.slice(first, last)}node_modules/${parts.slice(0, length).join('/')}`;
}

// The packages whose modules went into the bundle.
export function bundledPackages(dist, lock) {
  const keys = new Set();
  const files = filesUnder(dist);
  const fonts = files.filter((f) => FONT.test(f));
  // A font has no source map to say where it came from: name it here first.
  if (fonts.length > 0) fail(`no licence is known for the fonts ${fonts.join(', ')}`);
  const maps = files.filter((f) => f.endsWith('.js.map'));
  if (maps.length === 0) fail(`${dist} holds no source maps to read the bundled packages from`);
  for (const map of maps) {
    for (const source of JSON.parse(readFileSync(map, 'utf8')).sources ?? []) {
      const key = lockKeyOfSource(source);
      if (key !== null) keys.add(key);
    }
  }
  return [...keys].sort().map((key) => {
    const entry = lock.packages[key];
    if (!entry) fail(`${key} is bundled but package-lock.json does not list it`);
    if (entry.dev) fail(`${key} is bundled but package-lock.json has it as a development package`);
    if (typeof entry.license !== 'string' || entry.license === '')
      fail(`${key} has no licence in package-lock.json`);
    return { key, name: key.slice(key.lastIndexOf('node_modules/') + 13), ...entry };
  });
}

const LICENCE_FILE = /^(licen[cs]e|copying)(\.(md|txt))?$/i;
const COPYRIGHT_LINE = /^\s*(copyright\b|\(c\)|©)/i;

function licenceFile(root, key) {
  const dir = join(root, key);
  const name = readdirSync(dir).find((f) => LICENCE_FILE.test(f));
  if (!name) fail(`${key} has no licence file`);
  return readFileSync(join(dir, name), 'utf8').replace(/\r\n?/g, '\n');
}

function holders(text, fallback) {
  const lines = text
    .split('\n')
    .filter((l) => COPYRIGHT_LINE.test(l))
    .map((l) =>
      l
        .trim()
        .replace(/^copyright\s*/i, '')
        .trim(),
    )
    .filter(Boolean);
  return lines.length > 0 ? [...new Set(lines)] : [fallback];
}

// The licence's own words: the title and copyright lines left out.
function licenceBody(text) {
  const lines = text.split('\n').filter((l) => !COPYRIGHT_LINE.test(l));
  while (
    lines.length > 0 &&
    (lines[0].trim() === '' || (/licen[cs]e\b/i.test(lines[0]) && lines[0].length < 40))
  )
    lines.shift();
  return lines.join('\n').trim();
}

// A field's further lines: indented, blank lines as " .".
const continued = (text) =>
  text
    .split('\n')
    .map((l) => (l.trim() === '' ? ' .' : ` ${l.trimEnd()}`))
    .join('\n');

const field = (name, values) =>
  values.length === 1 ? `${name}: ${values[0]}` : `${name}:\n${continued(values.join('\n'))}`;

function own(project) {
  const licence = typeof project.license === 'string' ? project.license : '';
  if (licence !== '' && licence !== 'UNLICENSED') return { id: licence, text: null };
  return {
    id: 'UNLICENSED',
    text: 'No licence has been granted for Vexalune itself: all rights are reserved by its authors.',
  };
}

export function copyrightText(root, dist) {
  const project = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8'));
  const lock = JSON.parse(readFileSync(join(root, 'package-lock.json'), 'utf8'));
  const ownLicence = own(project);
  const paragraphs = [
    [
      `Format: ${FORMAT}`,
      `Upstream-Name: ${project.name}`,
      'Comment: The program embeds its interface, built from src/ together with the',
      ' JavaScript packages listed below; each is named as package-lock.json has it.',
    ].join('\n'),
    [
      'Files: *',
      'Copyright: the Vexalune authors',
      `License: ${ownLicence.id}`,
      ...(ownLicence.text ? [continued(ownLicence.text)] : []),
    ].join('\n'),
  ];
  const texts = new Map();
  for (const pkg of bundledPackages(dist, lock)) {
    const text = licenceFile(root, pkg.key);
    const author = JSON.parse(readFileSync(join(root, pkg.key, 'package.json'), 'utf8')).author;
    const fallback =
      (typeof author === 'string' ? author : author?.name) ?? `the ${pkg.name} authors`;
    paragraphs.push(
      [
        `Files: ${pkg.key}/*`,
        field('Copyright', holders(text, fallback)),
        `License: ${pkg.license}`,
        `Comment: ${pkg.name} ${pkg.version}, bundled into the interface`,
      ].join('\n'),
    );
    if (!texts.has(pkg.license) && !COMMON.has(pkg.license))
      texts.set(pkg.license, licenceBody(text));
  }
  for (const [id, body] of [...texts].sort(([a], [b]) => a.localeCompare(b)))
    paragraphs.push(`License: ${id}\n${continued(body)}`);
  return `${paragraphs.join('\n\n')}\n`;
}

if (process.argv[1] && relative(process.argv[1], new URL(import.meta.url).pathname) === '') {
  const [root, dist, out] = process.argv.slice(2);
  if (!root || !dist || !out) fail('usage: copyright.mjs ROOT DIST OUT');
  writeFileSync(out, copyrightText(root, dist));
}
