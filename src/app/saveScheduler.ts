import { isRepositoryError, RevisionConflictError } from '../storage';
import { draftDocument } from '../domain/draftContent';
import type { DraftContent } from '../domain/types';
import type { EditorDocument, Id, SaveNoteInput, SaveReceipt } from '../storage';

export type SaveStatus = 'idle' | 'editing' | 'saving' | 'saved' | 'failed';

export interface SaveStatusDetail {
  status: SaveStatus;
  noteId: Id;
  error?: Error;
  /** The failure was a revision conflict: only a reload resolves it. */
  conflict?: boolean;
}

export interface SaveTarget {
  saveNote(input: SaveNoteInput): Promise<SaveReceipt>;
}

export interface SaveSchedulerOptions {
  debounceMs?: number;
  onStatus?: (detail: SaveStatusDetail) => void;
}

interface NoteBuffer {
  noteId: Id;
  title: string;
  content: DraftContent;
  editSeq: number;
  savedSeq: number;
  baseRevision: number;
  /** What the store holds at `baseRevision`, when this window read or wrote it. */
  base: StoredVersion | null;
  status: SaveStatus;
  timer: ReturnType<typeof setTimeout> | null;
  lastError?: Error;
  conflict?: boolean;
}

/** A note's title and document as the store holds them at one revision. */
export interface StoredVersion {
  revision: number;
  title: string;
  content: EditorDocument;
}

const MAX_FLUSH_PASSES = 1000;

function copyDocument(content: DraftContent): DraftContent {
  return typeof content === 'function' ? content : structuredClone(content);
}

/** The document of a draft, built once and kept. */
function documentOf(buffer: NoteBuffer): EditorDocument {
  return (buffer.content = draftDocument(buffer.content));
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

function isConflict(error: unknown): boolean {
  return (
    error instanceof RevisionConflictError ||
    (isRepositoryError(error) && error.code === 'revision-conflict')
  );
}

/**
 * Saves each edited note a short while after its last edit. Writes of one
 * note never overlap and each carries the revision the previous one returned;
 * a failed write keeps the draft and is not repeated by itself.
 */
export class SaveScheduler {
  private readonly buffers = new Map<Id, NoteBuffer>();
  private readonly running = new Map<Id, Promise<void>>();
  private readonly debounceMs: number;
  private readonly onStatus?: (detail: SaveStatusDetail) => void;

  constructor(
    private readonly target: SaveTarget,
    options: SaveSchedulerOptions = {},
  ) {
    this.debounceMs = options.debounceMs || 400;
    this.onStatus = options.onStatus;
  }

  /** Sets the saved baseline of a note, unless it holds an unsaved draft. */
  prime(noteId: Id, revision: number, title: string, content: EditorDocument): void {
    const old = this.buffers.get(noteId);
    if (old && old.editSeq > old.savedSeq) return;
    if (old?.timer) clearTimeout(old.timer);
    // Drafts are replaced, never changed in place: the baseline shares the copy.
    const copy = structuredClone(content);
    this.buffers.set(noteId, {
      noteId,
      title,
      content: copy,
      editSeq: 0,
      savedSeq: 0,
      baseRevision: revision,
      base: { revision, title, content: copy },
      status: old?.status ?? 'saved',
      timer: null,
    });
  }

  isDirty(noteId: Id): boolean {
    const buffer = this.buffers.get(noteId);
    return buffer !== undefined && buffer.editSeq > buffer.savedSeq;
  }

  status(noteId: Id): SaveStatus {
    return this.buffers.get(noteId)?.status ?? 'idle';
  }

  lastError(noteId: Id): Error | undefined {
    return this.buffers.get(noteId)?.lastError;
  }

  getDraft(noteId: Id): { title: string; content: EditorDocument } | null {
    const buffer = this.buffers.get(noteId);
    return buffer ? { title: buffer.title, content: documentOf(buffer) } : null;
  }

  /** Records an edit and restarts the note's debounce. */
  edit(noteId: Id, title: string, content: DraftContent, revisionIfNew = 0): void {
    let buffer = this.buffers.get(noteId);
    if (!buffer) {
      buffer = {
        noteId,
        title,
        content,
        editSeq: 0,
        savedSeq: 0,
        baseRevision: revisionIfNew,
        base: null,
        status: 'idle',
        timer: null,
      };
      this.buffers.set(noteId, buffer);
    }
    buffer.title = title;
    buffer.content = copyDocument(content);
    buffer.editSeq += 1;
    this.setStatus(buffer, 'editing');
    this.restartTimer(buffer);
  }

  /**
   * The stored version this note's next save builds on, when this window
   * read or wrote it; null while a save of the note is running, since its
   * answer will move that version on.
   */
  storedBase(noteId: Id): StoredVersion | null {
    if (this.running.has(noteId)) return null;
    return this.buffers.get(noteId)?.base ?? null;
  }

  /**
   * Moves a note onto a newer stored version taken in by the editor: the
   * next save builds on `stored`. `draft` is what the editor shows when the
   * user's own unsaved changes were kept on top of it; without one the note
   * is clean. Refused (false) unless the note still builds on `fromRevision`
   * with no save running.
   */
  rebase(
    noteId: Id,
    fromRevision: number,
    stored: StoredVersion,
    draft: { title: string; content: EditorDocument } | null,
  ): boolean {
    const buffer = this.buffers.get(noteId);
    if (!buffer || buffer.baseRevision !== fromRevision || this.running.has(noteId)) return false;
    buffer.baseRevision = stored.revision;
    buffer.base = stored;
    if (draft) {
      buffer.title = draft.title;
      buffer.content = structuredClone(draft.content);
      if (!this.isDirty(noteId)) {
        buffer.editSeq += 1;
        this.setStatus(buffer, 'editing');
      }
      this.restartTimer(buffer);
      return true;
    }
    buffer.title = stored.title;
    buffer.content = stored.content;
    if (buffer.timer) clearTimeout(buffer.timer);
    buffer.timer = null;
    if (this.isDirty(noteId)) {
      buffer.savedSeq = buffer.editSeq;
      this.setStatus(buffer, 'saved');
    }
    return true;
  }

  private restartTimer(buffer: NoteBuffer): void {
    if (buffer.timer) clearTimeout(buffer.timer);
    const owner = buffer;
    buffer.timer = setTimeout(() => {
      owner.timer = null;
      void this.ensureRunning(owner.noteId);
    }, this.debounceMs);
  }

  /** Saves the note now; settles when its writes have settled. */
  async flush(noteId: Id): Promise<void> {
    const buffer = this.buffers.get(noteId);
    if (!buffer) return;
    if (buffer.timer) {
      clearTimeout(buffer.timer);
      buffer.timer = null;
    }
    for (let pass = 0; pass < MAX_FLUSH_PASSES && this.isDirty(noteId); pass += 1) {
      await this.ensureRunning(noteId);
      const current = this.buffers.get(noteId);
      if (current?.status === 'failed') throw current.lastError ?? new Error('Could not save note');
    }
    if (this.isDirty(noteId)) throw new Error('Note still has unsaved changes');
  }

  /** Flushes every known note; rejects with the first failure in order. */
  async flushAll(): Promise<void> {
    const results = await Promise.allSettled([...this.buffers.keys()].map((id) => this.flush(id)));
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (failed) throw failed.reason;
  }

  retry(noteId: Id): Promise<void> {
    return this.flush(noteId);
  }

  hasUnsavedChanges(): boolean {
    for (const id of this.buffers.keys()) if (this.isDirty(id)) return true;
    return false;
  }

  /** Forgets a note's draft once any save in progress has ended. */
  async discard(noteId: Id): Promise<void> {
    const buffer = this.buffers.get(noteId);
    if (buffer?.timer) {
      clearTimeout(buffer.timer);
      buffer.timer = null;
    }
    const run = this.running.get(noteId);
    if (run) await run.catch(() => undefined);
    this.buffers.delete(noteId);
  }

  private ensureRunning(noteId: Id): Promise<void> {
    const existing = this.running.get(noteId);
    if (existing) return existing;
    const run = this.processNote(noteId).finally(() => {
      this.running.delete(noteId);
    });
    this.running.set(noteId, run);
    return run;
  }

  private async processNote(noteId: Id): Promise<void> {
    const buffer = this.buffers.get(noteId);
    if (!buffer) return;
    while (buffer.editSeq > buffer.savedSeq) {
      const captured = buffer.editSeq;
      const input: SaveNoteInput = {
        noteId,
        expectedRevision: buffer.baseRevision,
        title: buffer.title,
        content: documentOf(buffer),
      };
      this.setStatus(buffer, 'saving');
      try {
        const receipt = await this.target.saveNote(input);
        buffer.baseRevision = receipt.revision;
        buffer.base = { revision: receipt.revision, title: input.title, content: input.content };
        if (captured > buffer.savedSeq) buffer.savedSeq = captured;
        buffer.lastError = undefined;
        buffer.conflict = false;
      } catch (error) {
        buffer.lastError = asError(error);
        buffer.conflict = isConflict(error);
        this.setStatus(buffer, 'failed');
        return;
      }
    }
    this.setStatus(buffer, 'saved');
  }

  private setStatus(buffer: NoteBuffer, status: SaveStatus): void {
    buffer.status = status;
    this.onStatus?.({
      noteId: buffer.noteId,
      status,
      error: buffer.lastError,
      conflict: buffer.conflict,
    });
  }
}
