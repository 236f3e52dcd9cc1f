// The files of a data directory as the tests compare them before and after.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Every file under `dir` (its subfolders included) by path, with its hash;
// names in `skip` are left out.
export function fileHashes(dir, skip = []) {
  const out = {};
  const walk = (d, prefix) => {
    for (const entry of readdirSync(d, { withFileTypes: true })) {
      const path = join(d, entry.name);
      if (entry.isDirectory()) walk(path, `${prefix}${entry.name}/`);
      else out[`${prefix}${entry.name}`] = sha(readFileSync(path));
    }
  };
  if (existsSync(dir)) walk(dir, '');
  for (const name of skip) delete out[name];
  return out;
}
