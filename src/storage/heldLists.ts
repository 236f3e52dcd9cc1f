import type {
  Folder,
  Id,
  Note,
  NoteQuery,
  NoteScope,
  NoteSummary,
  SaveNoteInput,
  SaveReceipt,
} from '../domain/types';
import type { LibraryCounts, NotesRepository } from './repository';
import {
  type NoteChange,
  placeInStore,
  relistInStore,
  scopeNeedsFolders,
  storeOrder,
} from './storeListing';

/**
 * Whole answers a window keeps for reuse: unsearched ones (its list's and
 * the palette's) and searched ones, each kind apart, so that a search never
 * pushes out the list it was typed over and clearing it shows that list again
 * without asking for it.
 */
const HELD_UNSEARCHED = 2;
const HELD_SEARCHED = 2;

/** The query as a key; the search scope counts only with a search. */
export function listKey(query: NoteQuery): string {
  const search = query.search ?? '';
  return JSON.stringify([
    query.scope,
    query.sort,
    search,
    search === '' ? null : (query.searchScope ?? null),
  ]);
}

/** A listing that a newer one of the same lane may stop. */
export interface ListingTurn {
  lane: string;
  /** False once a newer listing took its place. */
  wanted(): boolean;
}

/** A listing stopped because a newer one took its place: no failure to show. */
export class ListingSuperseded extends Error {
  constructor() {
    super('A newer listing took the place of this one');
    this.name = 'ListingSuperseded';
  }
}

interface HeldAnswer {
  key: string;
  count: number;
  query: NoteQuery;
  summaries: NoteSummary[];
}

/** The last save's row for each query it named: null where that query does not list it. */
interface SavedRows {
  noteId: Id;
  /** The change count after the save; null where the library keeps none. */
  count: number | null;
  rows: Map<string, NoteSummary | null>;
}

/** How a held answer is brought to a newer count; null: it cannot be. */
type Relist = (held: HeldAnswer) => NoteSummary[] | null;

/** What a tracked write changed: the note read after it, the note it answers with, or no listed row. */
type Changed<T> = { read: Id } | { answered: (value: T) => Note } | null;

const unsearched = (query: NoteQuery) => (query.search ?? '') === '';

/** How many active notes a scope lists without a search; null for the Archive and the Trash. */
function activeInScope(scope: NoteScope, counts: LibraryCounts): number | null {
  switch (scope.kind) {
    case 'all':
      return counts.all;
    case 'inbox':
      return counts.inbox;
    case 'folder':
      return counts.byFolder[scope.folderId] ?? null;
    case 'archive':
    case 'trash':
      return null;
  }
}
const listsActiveNotes = (scope: NoteScope) => scope.kind !== 'archive' && scope.kind !== 'trash';

/**
 * The listings of one window, each answer kept with the library's change
 * count read just before it was asked: while the count stays the same, the
 * same query is answered from it without asking the library again, and so
 * is All Notes from a held answer that lists every active note in another
 * scope or order. The window's own writes of one note, made through
 * `tracking()`, carry the held answers to the count after them; after other
 * writes (another window's, a sync's) they are brought along with the notes
 * the library says were written since, where it can tell.
 */
export class HeldLists {
  private held: HeldAnswer[] = [];
  // The queries last asked, newest first, held or not: a save names them.
  private asked: NoteQuery[] = [];
  // The newest change count this window learned, by a reading or its own save.
  private latest: number | null = null;
  private saved: SavedRows | null = null;
  // The last tracked write's update; the next waits for it.
  private turn: Promise<void> = Promise.resolve();

  constructor(private readonly repo: NotesRepository) {}

  /**
   * The answer for the query. A listing asked in a `turn` is sent in its
   * lane, and not sent at all once the turn is no longer wanted: it then
   * rejects with `ListingSuperseded`.
   */
  async list(query: NoteQuery, turn?: ListingTurn): Promise<NoteSummary[]> {
    // A listing now holds rows newer than the last save's.
    this.saved = null;
    this.remember(query);
    const ask = () => {
      if (turn && !turn.wanted()) throw new ListingSuperseded();
      return this.repo.listNotes(query, turn?.lane);
    };
    const count = await this.count();
    if (count === null) return ask();
    const key = listKey(query);
    const now = this.held.find((h) => h.key === key && h.count === count);
    if (now) {
      // The last used go last.
      this.held = [now, ...this.held.filter((h) => h !== now)];
      return now.summaries;
    }
    const caughtUp = await this.catchUp(count);
    if (caughtUp !== null) {
      const carried = this.held.find((h) => h.key === key && h.count === caughtUp);
      if (carried) return carried.summaries;
    }
    const summaries = (await this.fromHeld(query, count)) ?? (await ask());
    this.hold({ key, count, query, summaries });
    return summaries;
  }

  /** Stops the listings of `lane` still under way in the library; they reject. */
  supersede(lane: string): void {
    this.repo.cancelListings?.(lane).catch(() => undefined);
  }

  /**
   * The held answers of an older count brought to the library's count with
   * the notes written since (another window's writes, a sync's): answers the
   * count they are held at after it, or null when the library cannot tell
   * which notes those were. A scope that needs the folder tree is dropped when
   * a folder was written since, or the tree was read at another count.
   */
  private async catchUp(count: number): Promise<number | null> {
    const from = this.held[0]?.count;
    if (!this.repo.notesSince || from === undefined || from >= count) return null;
    const needsFolders = this.held.some((h) => h.count === from && scopeNeedsFolders(h.query));
    const since = this.repo.notesSince(from).catch(() => null);
    const folders = needsFolders ? this.repo.listFolders().catch(() => null) : null;
    const after = needsFolders ? this.count() : null;
    const [changed, tree, countAfter] = await Promise.all([since, folders, after]);
    if (!changed?.notes || changed.count < count) return null;
    const changes = changed.notes.map((note) => ({ id: note.id, note }));
    const treeNow = countAfter === changed.count ? tree : null;
    this.carry(from, changed.count, relistWith(changes, treeNow, changed.folders));
    return changed.count;
  }

  private async count(): Promise<number | null> {
    const count = this.repo.changeCount ? await this.repo.changeCount().catch(() => null) : null;
    this.learn(count);
    return count;
  }

  private learn(count: number | null) {
    if (count === null || (this.latest !== null && count <= this.latest)) return;
    this.latest = count;
    // Written since the last save: its rows may be out of date.
    if (this.saved && this.saved.count !== count) this.saved = null;
  }

  /** The queries a save asks about: those asked lately and those of every held answer, once each. */
  private namedBySave(): NoteQuery[] {
    const byKey = new Map<string, NoteQuery>();
    for (const q of [...this.asked, ...this.held.map((h) => h.query)]) {
      const key = listKey(q);
      if (!byKey.has(key)) byKey.set(key, q);
    }
    return [...byKey.values()];
  }

  private remember(query: NoteQuery) {
    const key = listKey(query);
    this.asked = [query, ...this.asked.filter((q) => listKey(q) !== key)].slice(
      0,
      HELD_UNSEARCHED + HELD_SEARCHED,
    );
  }

  private hold(answer: HeldAnswer) {
    // Counts only grow: an answer read at an older count than one held is
    // already out of date.
    if (this.held.some((h) => h.count > answer.count)) return;
    // Answers of an older count can never be reused again.
    const kept = [
      answer,
      ...this.held.filter((h) => h.key !== answer.key && h.count === answer.count),
    ];
    const searched = kept.filter((h) => !unsearched(h.query)).slice(0, HELD_SEARCHED);
    const plain = kept.filter((h) => unsearched(h.query)).slice(0, HELD_UNSEARCHED);
    this.held = kept.filter((h) => searched.includes(h) || plain.includes(h));
  }

  /**
   * The held answer for the query at the newest count this window learned,
   * by a reading or by its own last save; null rather than asking for the
   * list.
   */
  reuse(query: NoteQuery): NoteSummary[] | null {
    const key = listKey(query);
    return this.held.find((h) => h.key === key && h.count === this.latest)?.summaries ?? null;
  }

  /**
   * The row this window's last save of the note answered for the query
   * (null: the query does not list it), given once; undefined when that
   * save did not name the query, was of another note, or the window has
   * listed or learned of another write since.
   */
  savedRow(noteId: Id, query: NoteQuery): NoteSummary | null | undefined {
    const saved = this.saved;
    this.saved = null;
    if (saved?.noteId !== noteId) return undefined;
    return saved.rows.get(listKey(query));
  }

  /**
   * The library, with this window's writes of one note passed through
   * `tracked`, so that they keep the held answers; every other call goes to
   * the library as it is.
   */
  tracking(): NotesRepository {
    const repo = this.repo;
    const answered = (note: Note) => note;
    const writes: Partial<NotesRepository> = {
      saveNote: (input) => this.trackedSave(input),
      moveNote: (noteId, folderId) =>
        this.tracked(() => repo.moveNote(noteId, folderId), { read: noteId }),
      setArchived: (noteId, archived) =>
        this.tracked(() => repo.setArchived(noteId, archived), { read: noteId }),
      setTrashed: (noteId, trashed) =>
        this.tracked(() => repo.setTrashed(noteId, trashed), { read: noteId }),
      createNote: (input) => this.tracked(() => repo.createNote(input), { answered }),
      duplicateNote: (id) => this.tracked(() => repo.duplicateNote(id), { answered }),
      // Attachments and their links are no part of a listed row.
      addAttachment: (input) => this.tracked(() => repo.addAttachment(input), null),
      linkAttachment: (noteId, attachmentId) =>
        this.tracked(() => repo.linkAttachment(noteId, attachmentId), null),
    };
    return new Proxy(repo, {
      get(target, name, receiver) {
        if (Object.prototype.hasOwnProperty.call(writes, name)) {
          return writes[name as keyof NotesRepository];
        }
        const value: unknown = Reflect.get(target, name, receiver);
        return typeof value === 'function' ? (value as () => unknown).bind(target) : value;
      },
    });
  }

  /**
   * One write that changes at most one note, sent between two readings of
   * the change count, with the readings it needs after it (the note, unless
   * the write answers with it; the folder tree, when a held answer's scope
   * needs it) and no wait between them: the store answers them in that order.
   * When the count moved by exactly one, that one commit was this write, and
   * the held answers of the first count become those of the second with the
   * note placed as the store lists it. Otherwise they stay at the first
   * count until the notes written since bring them along (`catchUp`).
   */
  private async tracked<T>(write: () => Promise<T>, changed: Changed<T>): Promise<T> {
    if (!this.repo.changeCount) return write();
    const previous = this.turn;
    let done = () => {};
    this.turn = new Promise<void>((resolve) => (done = resolve));
    try {
      const needsFolders = this.held.some((h) => scopeNeedsFolders(h.query));
      const before = this.count();
      const result = write();
      const read =
        changed && 'read' in changed
          ? this.repo.getNote(changed.read).then(
              (note) => ({ id: changed.read, note }),
              () => null,
            )
          : null;
      const folders = needsFolders ? this.repo.listFolders().catch(() => null) : null;
      const after = this.count();
      const value = await result;
      const [first, second, readNote, tree] = await Promise.all([before, after, read, folders]);
      // Updates land in the order their writes were sent.
      await previous;
      this.learn(second);
      if (first !== null && second === first + 1) {
        if (changed === null) this.carry(first, second, relistWith([], tree));
        else if ('answered' in changed) {
          const note = changed.answered(value);
          this.carry(first, second, relistWith([{ id: note.id, note }], tree));
        } else if (readNote) this.carry(first, second, relistWith([readNote], tree));
      }
      return value;
    } finally {
      done();
    }
  }

  /**
   * A save, one call: the store answers, with the receipt, the counts
   * around its commit and the note's row for each query this window asked
   * lately. When the count moved by exactly one, the held answers of the
   * count before it become those of the count after it, the row placed where
   * each query lists it.
   */
  private async trackedSave(input: SaveNoteInput): Promise<SaveReceipt> {
    const previous = this.turn;
    let done = () => {};
    this.turn = new Promise<void>((resolve) => (done = resolve));
    try {
      this.saved = null;
      const queries = this.namedBySave();
      const saved = await this.repo.saveNoteListed(input, queries);
      // Updates land in the order their writes were sent.
      await previous;
      const { countBefore: from, countAfter: to, summary, listedIn } = saved;
      this.learn(to);
      if (summary && listedIn?.length === queries.length) {
        const rows = new Map(queries.map((q, i) => [listKey(q), listedIn[i] ? summary : null]));
        this.saved = { noteId: input.noteId, count: to, rows };
        if (from !== null && to === from + 1) {
          this.carry(from, to, (h) => {
            const row = rows.get(h.key);
            if (row === undefined) return null;
            return placeInStore(h.summaries, [{ id: input.noteId, row }], h.query.sort);
          });
        }
      } else {
        this.saved = null;
      }
      return saved.receipt;
    } finally {
      done();
    }
  }

  /**
   * The held answers of count `from` made those of `to` by `relist`; an
   * answer it cannot bring along is dropped.
   */
  private carry(from: number, to: number, relist: Relist) {
    // Answers of an older count wait for the notes written since it.
    if (!this.held.some((h) => h.count === from)) return;
    // An answer already read at the new count stays as it is.
    const carried = this.held.filter((h) => h.count === to);
    for (const h of this.held) {
      if (h.count !== from || carried.some((c) => c.key === h.key)) continue;
      const summaries = relist(h);
      if (summaries) carried.push({ ...h, count: to, summaries });
    }
    this.held = carried;
  }

  /**
   * All Notes without a search, by updated time, from a held answer of the
   * same count that lists the same notes: All Notes in another order, or a
   * scope that holds every active note, as the counts read at that same
   * count tell.
   */
  private async fromHeld(query: NoteQuery, count: number): Promise<NoteSummary[] | null> {
    if (query.scope.kind !== 'all' || !unsearched(query) || query.sort.key !== 'updatedAt')
      return null;
    const candidates = this.held.filter(
      (h) => h.count === count && unsearched(h.query) && listsActiveNotes(h.query.scope),
    );
    if (candidates.length === 0) return null;
    let source = candidates.find((h) => h.query.scope.kind === 'all');
    if (!source) {
      const counts = await this.repo.counts().catch(() => null);
      // The counts belong to the held answers only if nothing was written meanwhile.
      if (!counts || (await this.count()) !== count) return null;
      source = candidates.find((h) => activeInScope(h.query.scope, counts) === counts.all);
    }
    if (!source) return null;
    const { sort } = source.query;
    if (sort.key === query.sort.key && sort.direction === query.sort.direction)
      return source.summaries;
    const order = storeOrder(query.sort);
    return order ? [...source.summaries].sort(order) : null;
  }
}

/**
 * Brings a held answer along after writes that left each of `changes` (a
 * note null: it is gone) and changed no other listed row. An answer whose
 * scope needs the folder tree is dropped when a folder was written
 * (`foldersWritten`), or when a note changed and `folders` is null.
 */
function relistWith(
  changes: readonly NoteChange[],
  folders: Folder[] | null,
  foldersWritten = false,
): Relist {
  return (h) => {
    if (foldersWritten && scopeNeedsFolders(h.query)) return null;
    if (changes.length === 0) return h.summaries;
    if (scopeNeedsFolders(h.query) && !folders) return null;
    return relistInStore(h.summaries, changes, folders ?? [], h.query);
  };
}
