import { describe, expect, it } from 'vitest';
import { derivePlainText, validateDocument } from '../domain/editorSchema';
import { SeededRandom } from '../domain/seededRandom';
import { LEGACY_INBOX_FOLDER_ID, OMITTED_FOLDER_IDS, migrateLegacyState } from './legacy';

const NOW = 1_700_000_000_000;
const SPECIFIED_ERRORS = ['Legacy data is not valid JSON', 'Legacy data is not an object'];
const KEYS = [
  'folders',
  'notes',
  'id',
  'name',
  'parent',
  'folder',
  'title',
  'date',
  'body',
  'open',
];
const IDS = ['all', 'inbox', 'archive', 'f1', 'f2', 'n1', 'n2', '', '__proto__', 'constructor'];
const HTML = [
  '<p>Hi</p>',
  '<b>x</b><script>y</script>',
  '<img src=a>',
  '<a href="javascript:1">l</a>',
];

// Any JSON value, leaning towards the prototype's own keys and ids.
function value(rng: SeededRandom, depth: number): unknown {
  switch (rng.int(0, depth > 3 ? 4 : 7)) {
    case 0:
      return null;
    case 1:
      return rng.chance(0.5);
    case 2:
      return rng.pick([0, -1, 1.5, 1e300, -0, 2 ** 53, NOW]);
    case 3:
      return rng.pick(IDS);
    case 4:
      return rng.pick(HTML);
    case 5:
    case 6: {
      const out: Record<string, unknown> = {};
      for (let n = rng.int(0, 6); n > 0; n--) out[rng.pick(KEYS)] = value(rng, depth + 1);
      return out;
    }
    default: {
      const out: unknown[] = [];
      for (let n = rng.int(0, 5); n > 0; n--) out.push(value(rng, depth + 1));
      return out;
    }
  }
}

// A state shaped like the prototype's, with odd entries mixed in.
function state(rng: SeededRandom): unknown {
  const folder = () => ({
    id: rng.chance(0.9) ? rng.pick(IDS) : value(rng, 2),
    name: rng.chance(0.8) ? rng.pick(['Work', '', 'Ünï ✓']) : value(rng, 2),
    parent: rng.chance(0.5) ? rng.pick([...IDS, null]) : value(rng, 2),
  });
  const note = () => ({
    id: rng.chance(0.9) ? rng.pick(IDS) : value(rng, 2),
    folder: rng.chance(0.8) ? rng.pick(IDS) : value(rng, 2),
    title: rng.chance(0.8) ? rng.pick(['T', '', 'x y']) : value(rng, 2),
    date: rng.chance(0.8) ? rng.pick([NOW - 5, 0, -3.7, Number.MAX_VALUE]) : value(rng, 2),
    body: rng.chance(0.8) ? rng.pick(HTML) : value(rng, 2),
  });
  const list = <T>(make: () => T) => Array.from({ length: rng.int(0, 6) }, make);
  return {
    folders: rng.chance(0.9)
      ? list(() => (rng.chance(0.9) ? folder() : value(rng, 2)))
      : value(rng, 1),
    notes: rng.chance(0.9) ? list(() => (rng.chance(0.9) ? note() : value(rng, 2))) : value(rng, 1),
  };
}

function migrateOrSpecifiedError(raw: string): ReturnType<typeof migrateLegacyState> | null {
  try {
    return migrateLegacyState(raw, NOW);
  } catch (e) {
    expect(e).toBeInstanceOf(Error);
    expect(SPECIFIED_ERRORS).toContain((e as Error).message);
    return null;
  }
}

// The ids of the folders the converter keeps, in the saved order (repeated
// ids stay repeated: the import then refuses the file as a whole).
function keptFolderIds(raw: string): string[] {
  const parsed: unknown = JSON.parse(raw);
  const folders = (parsed as { folders?: unknown }).folders;
  if (!Array.isArray(folders)) return [];
  return folders
    .map((f: unknown) => (f !== null && typeof f === 'object' ? (f as { id?: unknown }).id : null))
    .filter((id): id is string => typeof id === 'string' && !OMITTED_FOLDER_IDS.has(id));
}

function checkLibrary(raw: string, result: ReturnType<typeof migrateLegacyState>): void {
  const { library } = result;
  expect(library.folders.map((f) => f.id)).toEqual(keptFolderIds(raw));
  const folderIds = new Set(library.folders.map((f) => f.id));
  for (const f of library.folders) {
    expect(OMITTED_FOLDER_IDS.has(f.id)).toBe(false);
    expect(f.name).not.toBe('');
    if (f.parentId !== null) expect(folderIds.has(f.parentId)).toBe(true);
  }
  const noteIds = new Set(library.notes.map((n) => n.id));
  expect(noteIds.size).toBe(library.notes.length);
  for (const n of library.notes) {
    expect(typeof n.id).toBe('string');
    expect(n.folderId === LEGACY_INBOX_FOLDER_ID || folderIds.has(n.folderId)).toBe(true);
    expect(validateDocument(n.content).ok).toBe(true);
    expect(n.plainText).toBe(derivePlainText(n.content));
    expect(Number.isInteger(n.createdAt)).toBe(true);
    expect(n.revision).toBe(1);
  }
  for (const w of result.warnings) expect(typeof w).toBe('string');
  // The library is plain data: it survives the trip through JSON unchanged.
  expect(JSON.parse(JSON.stringify(library))).toEqual(library);
}

describe('migrateLegacyState on generated input', () => {
  it('converts every prototype-shaped state into a consistent library', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const raw = JSON.stringify(state(new SeededRandom(seed)));
      const result = migrateOrSpecifiedError(raw);
      expect(result, `seed ${seed}`).not.toBeNull();
      checkLibrary(raw, result!);
    }
  }, 60_000);

  it('gives a library or one of its own errors for any JSON value and any cut of it', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const rng = new SeededRandom(seed);
      const text = JSON.stringify(rng.chance(0.5) ? value(rng, 0) : state(rng)) ?? 'undefined';
      for (const raw of [text, text.slice(0, rng.int(0, text.length)), text.replace(/[,:]/, '')]) {
        const result = migrateOrSpecifiedError(raw);
        if (result) checkLibrary(raw, result);
      }
    }
  }, 60_000);
});
