import { folderPath, INBOX_ROLE } from '../../storage';
import type { Folder, Id, NoteScope, NoteSummary } from '../../storage';

export type PaletteMode = 'general' | 'notes' | 'folders';
export type PaletteRowKind = 'action' | 'scope' | 'folder' | 'note';

export interface PaletteRow {
  id: string;
  label: string;
  hint?: string;
  kind: PaletteRowKind;
  group: string;
  run: () => void;
}

/** The most rows the palette shows. */
export const PALETTE_RESULT_LIMIT = 50;

/** A command row the window offers, labelled for its state. */
export interface PaletteCommand {
  /** "action:…" rows list under Actions, "go:…" rows under Go to. */
  id: string;
  label: string;
  hint: string;
  run: () => void;
}

/** Where the palette's scope, folder and note rows lead. */
export interface CommandPaletteActions {
  onGoToScope: (scope: NoteScope) => void;
  onGoToFolder: (folderId: Id) => void;
  onGoToNote: (noteId: Id) => void;
}

export interface PaletteRowsInput {
  mode: PaletteMode;
  folders: readonly Folder[];
  notes: readonly NoteSummary[] | null;
  commands: readonly PaletteCommand[];
  actions: CommandPaletteActions;
  onClose: () => void;
}

const SCOPES = [
  { kind: 'all', label: 'All Notes' },
  { kind: 'inbox', label: 'Inbox' },
  { kind: 'archive', label: 'Archive' },
  { kind: 'trash', label: 'Trash' },
] as const;

const collator = new Intl.Collator();

/** Every row of the mode, in building order: commands, scopes, folders, notes. */
export function buildPaletteRows(input: PaletteRowsInput): PaletteRow[] {
  const { mode, folders, notes, commands, actions, onClose } = input;
  const rows: PaletteRow[] = [];
  const then = (callback: () => void) => () => {
    callback();
    onClose();
  };
  if (mode === 'general') {
    for (const { id, label, hint, run } of commands) {
      const group = id.startsWith('go:') ? 'Go to' : 'Actions';
      rows.push({ id, label, hint, kind: 'action', group, run: then(run) });
    }
  }
  if (mode === 'general' || mode === 'folders') {
    for (const scope of SCOPES) {
      rows.push({
        id: `scope:${scope.kind}`,
        label: scope.label,
        hint: 'Smart folder',
        kind: 'scope',
        group: 'Go to',
        run: then(() => actions.onGoToScope({ kind: scope.kind })),
      });
    }
    const listed = folders
      .filter((f) => f.protectedRole !== INBOX_ROLE)
      .map((folder) => ({ folder, path: folderPath(folders, folder.id) }))
      .sort((a, b) => collator.compare(a.path, b.path));
    for (const { folder, path } of listed) {
      rows.push({
        id: `folder:${folder.id}`,
        label: folder.name,
        hint: folder.parentId !== null ? path : undefined,
        kind: 'folder',
        group: 'Go to',
        run: then(() => actions.onGoToFolder(folder.id)),
      });
    }
  }
  if ((mode === 'general' || mode === 'notes') && notes) {
    return rows.concat(noteRows(notes, folders, actions, onClose));
  }
  return rows;
}

interface Lowered {
  label: string;
  hint: string;
  /** The label holds only ASCII letters, digits and spaces. */
  plain: boolean;
}

const PLAIN_LABEL = /^[A-Za-z0-9 ]*$/;
const lower = (label: string, hint: string | undefined): Lowered => ({
  label: label.toLowerCase(),
  hint: (hint ?? '').toLowerCase(),
  plain: PLAIN_LABEL.test(label),
});

/** Where a note row leads; one for all the rows of one build. */
interface NoteTarget {
  actions: CommandPaletteActions;
  onClose: () => void;
}

// A library has many more notes than anything else: their rows share one
// `run` and one hint per folder, and keep their lower-case forms.
class NoteRow implements PaletteRow {
  readonly kind = 'note';
  readonly group = 'Notes';
  readonly lowered: Lowered;

  constructor(
    private readonly noteId: Id,
    readonly label: string,
    readonly hint: string | undefined,
    lowerHint: string,
    private readonly target: NoteTarget,
  ) {
    this.lowered = { label: label.toLowerCase(), hint: lowerHint, plain: PLAIN_LABEL.test(label) };
  }

  get id(): string {
    return `note:${this.noteId}`;
  }

  run(): void {
    this.target.actions.onGoToNote(this.noteId);
    this.target.onClose();
  }
}

interface HeldNoteRows extends NoteTarget {
  folders: readonly Folder[];
  rows: readonly NoteRow[];
}

// The palette reads its notes at every opening and gets the same list back
// while the library is unchanged: its rows are built once for that list.
const noteRowsCache = new WeakMap<readonly NoteSummary[], HeldNoteRows>();

function noteRows(
  notes: readonly NoteSummary[],
  folders: readonly Folder[],
  actions: CommandPaletteActions,
  onClose: () => void,
): readonly NoteRow[] {
  const held = noteRowsCache.get(notes);
  if (held && held.folders === folders && held.actions === actions && held.onClose === onClose)
    return held.rows;
  const target: NoteTarget = { actions, onClose };
  const paths = new Map<Id, { hint: string | undefined; lower: string }>();
  const rows = notes.map((note) => {
    let path = paths.get(note.folderId);
    if (path === undefined) {
      const text = folderPath(folders, note.folderId);
      path = { hint: text === '' ? undefined : text, lower: text.toLowerCase() };
      paths.set(note.folderId, path);
    }
    const title = note.title.trim();
    return new NoteRow(note.id, title === '' ? 'Untitled' : title, path.hint, path.lower, target);
  });
  noteRowsCache.set(notes, { folders, actions, onClose, rows });
  return rows;
}

// Rows are built once per opening and ranked at every keystroke: lower-case once.
const loweredCache = new WeakMap<readonly PaletteRow[], Lowered[]>();

function loweredRows(rows: readonly PaletteRow[]): Lowered[] {
  let lowered = loweredCache.get(rows);
  if (!lowered) {
    lowered = rows.map((r) => (r instanceof NoteRow ? r.lowered : lower(r.label, r.hint)));
    loweredCache.set(rows, lowered);
  }
  return lowered;
}

/**
 * How plain labels may be compared without the collator, as the locale's
 * comparison orders them: by their lower-case forms (space, digits, letters,
 * case second) in locales that leave these characters alone, or by code unit
 * in the POSIX locale. Checked against the collator itself; null when
 * neither holds.
 */
type PlainOrder = 'lower-case' | 'code-unit' | null;

export function plainOrderOf(
  compare: (a: string, b: string) => number,
  locale: string,
): PlainOrder {
  const samples = [
    '',
    ' ',
    '0',
    '9',
    'a',
    'B',
    'c',
    'Z',
    'note 1',
    'Note 12',
    'note 2',
    'ab',
    'a b',
  ];
  const holds = (key: (text: string) => string) =>
    samples.every((x) =>
      samples.every((y) => {
        const kx = key(x);
        const ky = key(y);
        return kx === ky || Math.sign(compare(x, y)) === (kx < ky ? -1 : 1);
      }),
    );
  if (/^(en|de|fr|it|pt|nl|es)(-[A-Z]{2})?$/.test(locale) && holds((t) => t.toLowerCase()))
    return 'lower-case';
  if (/-u-va-posix$/.test(locale) && holds((t) => t)) return 'code-unit';
  return null;
}
const plainOrder = plainOrderOf(collator.compare, collator.resolvedOptions().locale);

/** A row's score for a trimmed, lower-cased query; -1 when it does not match. */
export function scorePaletteRow(
  label: string,
  hint: string,
  kind: PaletteRowKind,
  q: string,
): number {
  if (q === '') return kind === 'action' ? 0 : 1;
  if (label === q) return 100;
  if (hint === q) return 90;
  if (label.startsWith(q)) return 60;
  if (hint.startsWith(q)) return 50;
  if (label.includes(q) || hint.includes(q)) return 20;
  return -1;
}

// Rows order by score, then other kinds before commands: one key for both,
// higher first.
const orderKey = (score: number, kind: PaletteRowKind) => score * 2 + (kind === 'action' ? 0 : 1);
const MAX_KEY = orderKey(100, 'note');

// A stride through the rows that visits each once in a scattered order, so
// that rows listed in label order (newest first is often that) do not make
// every one of them a new best.
const STRIDES = [7919, 7907, 7901, 7883];
function strideFor(length: number): number {
  return STRIDES.find((p) => length % p !== 0) ?? 1;
}

/**
 * The rows that match the query, best first, at most `limit`. Scores are
 * counted in one pass; labels are compared only among the rows of the one
 * score that the limit cuts through, and only the best `limit` of them are
 * kept, so a large library costs no sort.
 */
export function rankAndCapPaletteRows(
  rows: readonly PaletteRow[],
  query: string,
  limit = PALETTE_RESULT_LIMIT,
): PaletteRow[] {
  if (limit <= 0 || rows.length === 0) return [];
  const q = query.trim().toLowerCase();
  const lowered = loweredRows(rows);
  const keys = new Int16Array(rows.length);
  const counts = new Int32Array(MAX_KEY + 1);
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i]!;
    const { label, hint } = lowered[i]!;
    const score = scorePaletteRow(label, hint, row.kind, q);
    const key = score < 0 ? -1 : orderKey(score, row.kind);
    keys[i] = key;
    if (key >= 0) counts[key]! += 1;
  }

  // Every row above the cut key is shown; of the cut key only the best `take`.
  let room = limit;
  let cut = -1;
  let take = 0;
  for (let key = MAX_KEY; key >= 0 && room > 0; key--) {
    const count = counts[key]!;
    if (count <= room) room -= count;
    else {
      cut = key;
      take = room;
      room = 0;
    }
  }

  const byLabel = (a: number, b: number) => {
    const la = lowered[a]!;
    const lb = lowered[b]!;
    const x = rows[a]!.label;
    const y = rows[b]!.label;
    if (la.plain && lb.plain) {
      if (plainOrder === 'lower-case' && la.label !== lb.label) return la.label < lb.label ? -1 : 1;
      if (plainOrder === 'code-unit') return x === y ? a - b : x < y ? -1 : 1;
    }
    return collator.compare(x, y) || a - b;
  };
  const whole: number[] = [];
  for (let i = 0; i < rows.length; i++) if (keys[i]! > cut && keys[i]! >= 0) whole.push(i);
  whole.sort((a, b) => keys[b]! - keys[a]! || byLabel(a, b));

  const best: number[] = [];
  if (cut >= 0) {
    const stride = strideFor(rows.length);
    for (let n = 0, i = 0; n < rows.length; n++, i = (i + stride) % rows.length) {
      if (keys[i] !== cut) continue;
      if (best.length === take && byLabel(i, best[take - 1]!) > 0) continue;
      let lo = 0;
      let hi = best.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (byLabel(i, best[mid]!) < 0) hi = mid;
        else lo = mid + 1;
      }
      best.splice(lo, 0, i);
      if (best.length > take) best.pop();
    }
  }
  return [...whole, ...best].map((i) => rows[i]!);
}

const KIND_WORDS: Record<PaletteRowKind, string> = {
  action: 'Action',
  scope: 'Library',
  folder: 'Folder',
  note: 'Note',
};

/** The text on the right of a row: its kind, and its hint after " · ". */
export function paletteRowTypeHint(row: Pick<PaletteRow, 'kind' | 'hint'>): string {
  const word = KIND_WORDS[row.kind];
  return row.hint ? `${word} · ${row.hint}` : word;
}
