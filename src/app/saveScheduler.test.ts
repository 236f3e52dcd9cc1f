import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RevisionConflictError } from '../storage';
import type { EditorDocument, SaveNoteInput, SaveReceipt } from '../storage';
import { SaveScheduler } from './saveScheduler';
import type { SaveStatusDetail } from './saveScheduler';

const text = (t: string): EditorDocument => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text: t }] }],
});

/** A save target whose answers the test releases one by one. */
function controlledTarget() {
  const calls: SaveNoteInput[] = [];
  const pending: Array<{ resolve: (r: SaveReceipt) => void; reject: (e: unknown) => void }> = [];
  let revision = 1;
  return {
    calls,
    target: {
      saveNote(input: SaveNoteInput) {
        calls.push(structuredClone(input));
        return new Promise<SaveReceipt>((resolve, reject) => pending.push({ resolve, reject }));
      },
    },
    succeed() {
      revision += 1;
      pending
        .shift()
        ?.resolve({ noteId: calls[calls.length - 1]!.noteId, revision, updatedAt: revision });
    },
    fail(error: unknown) {
      pending.shift()?.reject(error);
    },
    get pending() {
      return pending.length;
    },
  };
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('SaveScheduler', () => {
  it('saves once, 400 ms after the last of three edits, with the primed revision', async () => {
    const t = controlledTarget();
    const statuses: string[] = [];
    const s = new SaveScheduler(t.target, { onStatus: (d) => statuses.push(d.status) });
    s.prime('n', 5, 'a', text('a'));
    s.edit('n', 'one', text('1'));
    vi.advanceTimersByTime(100);
    s.edit('n', 'two', text('2'));
    vi.advanceTimersByTime(100);
    s.edit('n', 'three', text('3'));
    vi.advanceTimersByTime(399);
    expect(t.calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(t.calls).toEqual([
      { noteId: 'n', expectedRevision: 5, title: 'three', content: text('3') },
    ]);
    t.succeed();
    await settle();
    expect(statuses).toEqual(['editing', 'editing', 'editing', 'saving', 'saved']);
    expect(s.isDirty('n')).toBe(false);
  });

  it('builds a document handed as a function only when it is saved or read, once', async () => {
    const t = controlledTarget();
    const s = new SaveScheduler(t.target);
    s.prime('n', 1, 'a', text('a'));
    const built: string[] = [];
    const lazy = (word: string) => () => {
      built.push(word);
      return text(word);
    };
    for (const word of ['x', 'xy', 'xyz']) s.edit('n', 't', lazy(word));
    expect(built).toEqual([]);
    vi.advanceTimersByTime(400);
    expect(t.calls.map((c) => c.content)).toEqual([text('xyz')]);
    expect(s.getDraft('n')).toEqual({ title: 't', content: text('xyz') });
    expect(built).toEqual(['xyz']);
    // An edit during the save is built when its own save starts.
    s.edit('n', 't', lazy('late'));
    expect(s.getDraft('n')?.content).toEqual(text('late'));
    t.succeed();
    await settle();
    expect(t.calls.map((c) => c.content)).toEqual([text('xyz'), text('late')]);
    expect(built).toEqual(['xyz', 'late']);
  });

  it('saves an edit made during a save right after it, with the new revision', async () => {
    const t = controlledTarget();
    const statuses: string[] = [];
    const s = new SaveScheduler(t.target, { onStatus: (d) => statuses.push(d.status) });
    s.prime('n', 1, '', text(''));
    s.edit('n', 'first', text('1'));
    vi.advanceTimersByTime(400);
    s.edit('n', 'second', text('2'));
    t.succeed();
    await settle();
    expect(t.calls[1]).toMatchObject({ expectedRevision: 2, title: 'second' });
    t.succeed();
    await settle();
    expect(statuses.filter((x) => x !== 'editing')).toEqual(['saving', 'saving', 'saved']);
    vi.advanceTimersByTime(400);
    await settle();
    expect(t.calls).toHaveLength(2);
  });

  it('a conflict fails with the flag, keeps the draft, and retry meets it again', async () => {
    const t = controlledTarget();
    const reports: SaveStatusDetail[] = [];
    const s = new SaveScheduler(t.target, { onStatus: (d) => reports.push(d) });
    s.prime('n', 3, '', text(''));
    s.edit('n', 'mine', text('draft'));
    vi.advanceTimersByTime(400);
    t.fail(new RevisionConflictError('n', 3, 4));
    await settle();
    expect(reports.at(-1)).toMatchObject({ status: 'failed', conflict: true });
    expect(s.isDirty('n')).toBe(true);
    expect(s.getDraft('n')?.title).toBe('mine');
    const retry = s.retry('n');
    await settle();
    expect(t.calls[1]?.expectedRevision).toBe(3);
    t.fail(new RevisionConflictError('n', 3, 4));
    await expect(retry).rejects.toThrow('Revision conflict for note n');
    // No automatic retry afterwards.
    vi.advanceTimersByTime(10_000);
    expect(t.calls).toHaveLength(2);
  });

  it('a plain failure is wrapped, has no conflict flag, and the next edit saves again', async () => {
    const t = controlledTarget();
    const reports: SaveStatusDetail[] = [];
    const s = new SaveScheduler(t.target, { onStatus: (d) => reports.push(d) });
    s.prime('n', 1, '', text(''));
    s.edit('n', 'x', text('x'));
    vi.advanceTimersByTime(400);
    t.fail('disk full');
    await settle();
    expect(reports.at(-1)?.conflict).toBe(false);
    expect(s.lastError('n')?.message).toBe('disk full');
    s.edit('n', 'y', text('y'));
    vi.advanceTimersByTime(400);
    expect(t.calls[1]).toMatchObject({ expectedRevision: 1, title: 'y' });
  });

  it('prime leaves a dirty draft alone and resets a clean baseline', () => {
    const t = controlledTarget();
    const s = new SaveScheduler(t.target);
    s.prime('n', 1, 'stored', text('s'));
    s.edit('n', 'draft', text('d'));
    s.prime('n', 9, 'newer', text('n'));
    expect(s.getDraft('n')?.title).toBe('draft');
    expect(s.status('n')).toBe('editing');
    const t2 = controlledTarget();
    const clean = new SaveScheduler(t2.target);
    clean.prime('m', 1, 'a', text('a'));
    clean.prime('m', 7, 'b', text('b'));
    clean.edit('m', 'c', text('c'));
    vi.advanceTimersByTime(400);
    expect(t2.calls[0]).toMatchObject({ noteId: 'm', expectedRevision: 7 });
  });

  it('flush of a clean or unknown note writes nothing', async () => {
    const t = controlledTarget();
    const s = new SaveScheduler(t.target);
    await s.flush('unknown');
    s.prime('n', 1, 'a', text('a'));
    await s.flush('n');
    expect(t.calls).toHaveLength(0);
  });

  it('flushAll saves every note and rejects with the first failure', async () => {
    const saved: string[] = [];
    const s = new SaveScheduler({
      saveNote: async (input) => {
        if (input.noteId === 'bad') throw new Error('refused');
        saved.push(input.noteId);
        return { noteId: input.noteId, revision: input.expectedRevision + 1, updatedAt: 1 };
      },
    });
    s.prime('bad', 1, '', text(''));
    s.prime('good', 1, '', text(''));
    s.edit('bad', 'b', text('b'));
    s.edit('good', 'g', text('g'));
    await expect(s.flushAll()).rejects.toThrow('refused');
    expect(saved).toEqual(['good']);
    expect(s.hasUnsavedChanges()).toBe(true);
  });

  it('discard during a save waits for it, then forgets the note', async () => {
    const t = controlledTarget();
    const s = new SaveScheduler(t.target);
    s.prime('n', 1, '', text(''));
    s.edit('n', 'x', text('x'));
    vi.advanceTimersByTime(400);
    let done = false;
    const discarding = s.discard('n').then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    t.succeed();
    await discarding;
    expect(s.status('n')).toBe('idle');
    expect(s.isDirty('n')).toBe(false);
  });

  it('copies the document it is given', () => {
    const t = controlledTarget();
    const s = new SaveScheduler(t.target);
    const content = text('before');
    s.edit('n', 't', content, 1);
    (content.content![0]!.content![0] as { text: string }).text = 'after';
    vi.advanceTimersByTime(400);
    expect(t.calls[0]?.content).toEqual(text('before'));
  });

  describe('the stored version a note builds on', () => {
    it('is what it was primed with, then what each save wrote; none while a save runs', async () => {
      const t = controlledTarget();
      const s = new SaveScheduler(t.target);
      expect(s.storedBase('n')).toBeNull();
      s.prime('n', 1, 'a', text('a'));
      expect(s.storedBase('n')).toEqual({ revision: 1, title: 'a', content: text('a') });
      s.edit('n', 'b', text('b'));
      expect(s.storedBase('n')?.revision).toBe(1);
      vi.advanceTimersByTime(400);
      expect(s.storedBase('n')).toBeNull();
      t.succeed();
      await settle();
      expect(s.storedBase('n')).toEqual({ revision: 2, title: 'b', content: text('b') });
      // A note only edited, never read, has no known stored version.
      s.edit('new', 'x', text('x'), 4);
      expect(s.storedBase('new')).toBeNull();
    });

    it("rebased with the user's keys on top: the next save sends them on the newer revision", async () => {
      const t = controlledTarget();
      const s = new SaveScheduler(t.target);
      s.prime('n', 1, 'a', text('a'));
      s.edit('n', 'a', text('a mine'));
      const newer = { revision: 7, title: 'A', content: text('theirs a') };
      expect(s.rebase('n', 1, newer, { title: 'A', content: text('theirs a mine') })).toBe(true);
      expect(s.storedBase('n')).toEqual(newer);
      expect(s.isDirty('n')).toBe(true);
      vi.advanceTimersByTime(400);
      expect(t.calls).toEqual([
        { noteId: 'n', expectedRevision: 7, title: 'A', content: text('theirs a mine') },
      ]);
    });

    it('rebased without keys of its own: clean on the newer revision, nothing saved', async () => {
      const t = controlledTarget();
      const statuses: string[] = [];
      const s = new SaveScheduler(t.target, { onStatus: (d) => statuses.push(d.status) });
      s.prime('n', 1, 'a', text('a'));
      // Typed and taken back: a draft equal to the stored text.
      s.edit('n', 'a', text('a'));
      expect(s.rebase('n', 1, { revision: 3, title: 'b', content: text('b') }, null)).toBe(true);
      expect(s.isDirty('n')).toBe(false);
      expect(s.getDraft('n')).toEqual({ title: 'b', content: text('b') });
      vi.advanceTimersByTime(1000);
      await s.flushAll();
      expect(t.calls).toEqual([]);
      expect(statuses.at(-1)).toBe('saved');
    });

    it.each([
      ['from another revision than it builds on', 2, false],
      ['while a save runs', 1, true],
    ])('refuses a rebase %s and changes nothing', (_name, from, saving) => {
      const t = controlledTarget();
      const s = new SaveScheduler(t.target);
      s.prime('n', 1, 'a', text('a'));
      s.edit('n', 'mine', text('mine'));
      if (saving) vi.advanceTimersByTime(400);
      const newer = { revision: 5, title: 'b', content: text('b') };
      expect(s.rebase('n', from, newer, { title: 'x', content: text('x') })).toBe(false);
      expect(s.getDraft('n')).toEqual({ title: 'mine', content: text('mine') });
      expect(s.rebase('unknown', 1, newer, null)).toBe(false);
    });
  });
});
