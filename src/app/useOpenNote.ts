import { useMemo, useRef, useState } from 'react';
import type { DraftContent } from '../domain/types';
import type { IncomingOutcome, IncomingVersion } from '../features/editor';
import type { Id, Note, NotesRepository } from '../storage';
import { addLinkedImage, attachmentObjectUrl } from './attachments';
import type { ImageInput } from './attachments';
import { shownNote } from './noteDraft';
import { SaveScheduler } from './saveScheduler';
import type { SaveStatus, SaveStatusDetail } from './saveScheduler';

export const RELOAD_CONFIRM =
  "Discard this note's unsaved draft and load the saved version? Copy your draft first if you want to keep it.";
const SAVE_DELAY_MS = 400;

/** The note a window shows in its editor and how its saving goes. */
export interface OpenNoteState {
  note: Note | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  /** Raised to mount the editor afresh on a note loaded again. */
  editorVersion: number;
  /** A newer stored version for the editor to take in where the user stands. */
  incoming: IncomingVersion | null;
}

export const initialOpenNote = (): OpenNoteState => ({
  note: null,
  saveStatus: 'idle',
  saveError: null,
  editorVersion: 0,
  incoming: null,
});

/**
 * The open note of a library or note window: its repository, its save
 * scheduler, its draft and its save status.
 */
export function useOpenNote(
  mounted: { readonly current: boolean },
  reportError: (error: unknown) => void,
) {
  const [open, setOpen] = useState<OpenNoteState>(initialOpenNote);
  const repoRef = useRef<NotesRepository | null>(null);
  const schedulerRef = useRef<SaveScheduler | null>(null);

  const ops = useMemo(() => {
    const change = (next: (s: OpenNoteState) => OpenNoteState) => {
      if (mounted.current) setOpen(next);
    };
    const repo = () => {
      const r = repoRef.current;
      if (!r) throw new Error('The library is not open yet');
      return r;
    };
    return {
      repo,
      scheduler: () => schedulerRef.current,
      /** Starts saving through the opened library. */
      attach(r: NotesRepository, onStatus: (detail: SaveStatusDetail) => void) {
        repoRef.current = r;
        schedulerRef.current = new SaveScheduler(r, { debounceMs: SAVE_DELAY_MS, onStatus });
      },
      /** Shows a stored note, or its unsaved draft over it, with its save status. */
      show(stored: Note): Note {
        const scheduler = schedulerRef.current;
        const shown = shownNote(scheduler, stored);
        change((s) => ({
          ...s,
          note: shown,
          saveStatus: scheduler?.status(stored.id) ?? 'idle',
          saveError: scheduler?.lastError(stored.id) ?? null,
          incoming: null,
        }));
        return shown;
      },
      /**
       * Brings a stored version of the shown note into its editor without
       * mounting it afresh, so the caret, the focus and every key typed
       * meanwhile stay: nothing when the editor already builds on that
       * revision or a save is running (its answer decides), `reload` when
       * the editor cannot take it in and holds nothing unsaved, `taken` once
       * it has.
       */
      offer(stored: Note, reload: () => void, taken?: () => void) {
        const scheduler = schedulerRef.current;
        const base = scheduler?.storedBase(stored.id);
        if (!scheduler || !base) return;
        if (base.revision === stored.revision) return;
        const id = stored.id;
        const incoming: IncomingVersion = {
          base,
          stored,
          applies: () => scheduler.storedBase(id) === base,
          settle: (outcome: IncomingOutcome) => {
            change((s) => (s.incoming === incoming ? { ...s, incoming: null } : s));
            if (outcome.kind === 'kept') {
              // Both changed the same place: the draft stays, and its save
              // meets the store's revision check and says so.
              if (!scheduler.isDirty(id)) reload();
              return;
            }
            const draft = outcome.own ? { title: outcome.title, content: outcome.content } : null;
            const { revision, title, content } = stored;
            scheduler.rebase(id, base.revision, { revision, title, content }, draft);
            change((s) =>
              s.note?.id === id
                ? {
                    ...s,
                    note: { ...stored, title: outcome.title, content: outcome.content },
                    saveStatus: scheduler.status(id),
                    saveError: scheduler.lastError(id) ?? null,
                  }
                : s,
            );
            taken?.();
          },
        };
        change((s) => (s.note?.id === id ? { ...s, incoming } : s));
      },
      /** Shows no note; `resetStatus` clears the save status as well. */
      clear(resetStatus: boolean) {
        change((s) =>
          resetStatus
            ? { ...s, note: null, saveStatus: 'idle', saveError: null, incoming: null }
            : { ...s, note: null, incoming: null },
        );
      },
      /** The shown note's save status; every keystroke reports "editing" again: only a change renders. */
      status(detail: SaveStatusDetail) {
        const saveError = detail.error ?? null;
        change((s) =>
          s.saveStatus === detail.status && s.saveError === saveError
            ? s
            : { ...s, saveStatus: detail.status, saveError },
        );
      },
      /** The body lives in the editor and the scheduler's draft: a keystroke in it renders nothing else. */
      edit(noteId: Id, title: string, content: DraftContent) {
        const scheduler = schedulerRef.current;
        if (!scheduler) return;
        scheduler.edit(noteId, title, content);
        change((s) =>
          s.note?.id === noteId && (s.note.title !== title || s.saveStatus !== 'editing')
            ? { ...s, note: { ...s.note, title }, saveStatus: 'editing' }
            : s,
        );
      },
      moveTo(noteId: Id, folderId: Id) {
        change((s) => (s.note?.id === noteId ? { ...s, note: { ...s.note, folderId } } : s));
      },
      remount() {
        change((s) => ({ ...s, editorVersion: s.editorVersion + 1, incoming: null }));
      },
      async retry(noteId: Id) {
        await schedulerRef.current?.retry(noteId);
      },
      /** Drops the draft, after asking, and shows the stored note again. */
      async reload(noteId: Id, load: () => Promise<unknown>) {
        const scheduler = schedulerRef.current;
        if (scheduler?.isDirty(noteId) && !window.confirm(RELOAD_CONFIRM)) return;
        await scheduler?.discard(noteId);
        await load();
        change((s) => ({ ...s, editorVersion: s.editorVersion + 1, incoming: null }));
      },
      /** Adds an image to the note; a failure is reported and answers null. */
      async addImage(noteId: Id, input: ImageInput): Promise<Id | null> {
        try {
          return await addLinkedImage(repo(), noteId, input);
        } catch (error) {
          reportError(error);
          return null;
        }
      },
      resolveAttachmentUrl(attachmentId: Id) {
        return attachmentObjectUrl(repo(), attachmentId);
      },
    };
  }, [mounted, reportError]);

  return { open, ops };
}
