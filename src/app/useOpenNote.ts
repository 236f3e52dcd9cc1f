import { useMemo, useRef } from 'react';
import type { DraftContent } from '../domain/types';
import type { IncomingOutcome, IncomingVersion } from '../features/editor';
import type { Id, Note, NotesRepository } from '../storage';
import { addLinkedImage, attachmentObjectUrl } from './attachments';
import type { ImageInput } from './attachments';
import { shownNote } from './noteDraft';
import { SaveScheduler } from './saveScheduler';
import type { SaveStatusDetail } from './saveScheduler';
import type { OpenNoteAction } from './openNoteState';

export const RELOAD_CONFIRM =
  "Discard this note's unsaved draft and load the saved version? Copy your draft first if you want to keep it.";
const SAVE_DELAY_MS = 400;

/**
 * The open note of a library or note window: its repository, its save
 * scheduler and its draft; what it shows goes to the window's state through
 * `dispatch`.
 */
export function useOpenNote(
  mounted: { readonly current: boolean },
  reportError: (error: unknown) => void,
  dispatch: (action: OpenNoteAction) => void,
) {
  const repoRef = useRef<NotesRepository | null>(null);
  const schedulerRef = useRef<SaveScheduler | null>(null);

  const ops = useMemo(() => {
    const change = (action: OpenNoteAction) => {
      if (mounted.current) dispatch(action);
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
        change({
          type: 'shown',
          note: shown,
          saveStatus: scheduler?.status(stored.id) ?? 'idle',
          saveError: scheduler?.lastError(stored.id) ?? null,
        });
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
            change({ type: 'settled', incoming });
            if (outcome.kind === 'kept') {
              // Both changed the same place: the draft stays, and its save
              // meets the store's revision check and says so.
              if (!scheduler.isDirty(id)) reload();
              return;
            }
            const draft = outcome.own ? { title: outcome.title, content: outcome.content } : null;
            const { revision, title, content } = stored;
            scheduler.rebase(id, base.revision, { revision, title, content }, draft);
            change({
              type: 'takenIn',
              note: { ...stored, title: outcome.title, content: outcome.content },
              saveStatus: scheduler.status(id),
              saveError: scheduler.lastError(id) ?? null,
            });
            taken?.();
          },
        };
        change({ type: 'offered', noteId: id, incoming });
      },
      /** Shows no note; `resetStatus` clears the save status as well. */
      clear(resetStatus: boolean) {
        change({ type: 'cleared', resetStatus });
      },
      /** The shown note's save status; every keystroke reports "editing" again: only a change renders. */
      status(detail: SaveStatusDetail) {
        change({ type: 'saveStatus', status: detail.status, error: detail.error ?? null });
      },
      /** The body lives in the editor and the scheduler's draft: a keystroke in it renders nothing else. */
      edit(noteId: Id, title: string, content: DraftContent) {
        const scheduler = schedulerRef.current;
        if (!scheduler) return;
        scheduler.edit(noteId, title, content);
        change({ type: 'edited', noteId, title });
      },
      moveTo(noteId: Id, folderId: Id) {
        change({ type: 'moved', noteId, folderId });
      },
      remount() {
        change({ type: 'remounted' });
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
        change({ type: 'remounted' });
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
  }, [mounted, reportError, dispatch]);

  return { ops };
}
