import { useMemo, useRef, useState } from 'react';
import type { DraftContent } from '../domain/types';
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
}

export const initialOpenNote = (): OpenNoteState => ({
  note: null,
  saveStatus: 'idle',
  saveError: null,
  editorVersion: 0,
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
        }));
        return shown;
      },
      /** Shows no note; `resetStatus` clears the save status as well. */
      clear(resetStatus: boolean) {
        change((s) =>
          resetStatus
            ? { ...s, note: null, saveStatus: 'idle', saveError: null }
            : { ...s, note: null },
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
        change((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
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
        change((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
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
