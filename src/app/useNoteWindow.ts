import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { setWindowTitle } from '../platform/windows';
import { createRepository, folderPath } from '../storage';
import type { DraftContent } from '../domain/types';
import type { Id, Note, NotesRepository } from '../storage';
import { applyAppearance, DEFAULT_TEXT_SIZE, DEFAULT_THEME } from './appearance';
import { addLinkedImage, attachmentObjectUrl } from './attachments';
import type { ImageInput } from './attachments';
import { shownNote } from './noteDraft';
import { SaveScheduler } from './saveScheduler';
import type { SaveStatus, SaveStatusDetail } from './saveScheduler';
import { errorMessage, RELOAD_CONFIRM } from './useVexalune';
import type { Banner } from './useVexalune';
import { useWindowFocus } from './useWindowFocus';

export interface NoteWindowState {
  status: 'loading' | 'ready' | 'error';
  initError: string | null;
  note: Note | null;
  folderName: string;
  saveStatus: SaveStatus;
  saveError: Error | null;
  banner: Banner | null;
  editorVersion: number;
}

export interface NoteWindowActions {
  onEdit(title: string, content: DraftContent): void;
  flushAll(): Promise<void>;
  reportError(error: unknown): void;
  retrySave(): Promise<void>;
  reloadNote(): Promise<void>;
  addImage(input: ImageInput): Promise<Id | null>;
  resolveAttachmentUrl(attachmentId: Id): Promise<string | null>;
  dismissBanner(): void;
}

export const NOTE_WINDOW_CONFLICT_BANNER =
  'This note changed elsewhere. Your draft is kept. Copy it before reloading the saved version.';
export const NOTE_GONE = 'This note is no longer in your library.';
const SAVE_DELAY_MS = 400;

/** The note window's title for a note title: trimmed, "Untitled" when blank. */
export function noteWindowTitle(title: string): string {
  const trimmed = title.trim();
  return trimmed === '' ? 'Untitled' : trimmed;
}

export function initialNoteWindowState(): NoteWindowState {
  return {
    status: 'loading',
    initError: null,
    note: null,
    folderName: '',
    saveStatus: 'idle',
    saveError: null,
    banner: null,
    editorVersion: 0,
  };
}

/** The state of a note window: one note, its own repository and save scheduler. */
export function useNoteWindow(noteId: Id): { state: NoteWindowState; actions: NoteWindowActions } {
  const [state, setState] = useState<NoteWindowState>(initialNoteWindowState);
  const repoRef = useRef<NotesRepository | null>(null);
  const schedulerRef = useRef<SaveScheduler | null>(null);
  const loadSequence = useRef(0);
  const mounted = useRef(true);
  const statusRef = useRef(state.status);
  // The title last handed on by the editor: the window title changes only with it.
  const editedTitle = useRef<string | null>(null);
  useLayoutEffect(() => {
    statusRef.current = state.status;
  });

  const patch = useCallback((changes: Partial<NoteWindowState>) => {
    if (!mounted.current) return;
    setState((s) => ({ ...s, ...changes }));
  }, []);

  const repo = () => {
    const r = repoRef.current;
    if (!r) throw new Error('The library is not open yet');
    return r;
  };

  const reportError = useCallback(
    (error: unknown) => patch({ banner: { kind: 'error', message: errorMessage(error) } }),
    [patch],
  );

  /** Shows the stored note, or its unsaved draft over it; answers whether it was shown. */
  const loadNote = useCallback(async (): Promise<boolean> => {
    const seq = ++loadSequence.current;
    const r = repo();
    const stored = await r.getNote(noteId);
    if (seq !== loadSequence.current || !mounted.current) return false;
    if (!stored) {
      patch({ status: 'error', initError: NOTE_GONE });
      return false;
    }
    const folders = await r.listFolders();
    if (seq !== loadSequence.current || !mounted.current) return false;
    // An error screen stays: nothing leaves it.
    if (statusRef.current === 'error') return false;
    const scheduler = schedulerRef.current;
    const shown = shownNote(scheduler, stored);
    statusRef.current = 'ready';
    patch({
      status: 'ready',
      note: shown,
      folderName: folderPath(folders, stored.folderId) || 'Notes',
      saveStatus: scheduler?.status(noteId) ?? 'idle',
      saveError: scheduler?.lastError(noteId) ?? null,
    });
    setWindowTitle(noteWindowTitle(shown.title));
    return true;
  }, [noteId, patch]);

  const onSaveStatus = useCallback(
    (detail: SaveStatusDetail) => {
      if (!mounted.current || detail.noteId !== noteId) return;
      const saveError = detail.error ?? null;
      // Every keystroke reports "editing" again: only a change renders the window.
      setState((s) =>
        s.saveStatus === detail.status && s.saveError === saveError
          ? s
          : { ...s, saveStatus: detail.status, saveError },
      );
      // Fresh revision, times and folder path; a draft typed since wins.
      if (detail.status === 'saved') loadNote().catch(() => undefined);
      if (detail.status === 'failed' && detail.conflict) {
        patch({ banner: { kind: 'error', message: NOTE_WINDOW_CONFLICT_BANNER } });
      }
    },
    [loadNote, noteId, patch],
  );

  useEffect(() => {
    mounted.current = true;
    let cancelled = false;
    (async () => {
      const r = createRepository();
      await r.initialize();
      if (cancelled) return;
      const prefs = await r.getPreferences();
      if (cancelled) return;
      applyAppearance(prefs?.theme ?? DEFAULT_THEME, prefs?.textSize ?? DEFAULT_TEXT_SIZE);
      repoRef.current = r;
      schedulerRef.current = new SaveScheduler(r, {
        debounceMs: SAVE_DELAY_MS,
        onStatus: onSaveStatus,
      });
      await loadNote();
    })().catch((error: unknown) => {
      if (cancelled) return;
      statusRef.current = 'error';
      setState((s) => ({ ...s, status: 'error', initError: errorMessage(error) }));
    });
    return () => {
      cancelled = true;
      mounted.current = false;
    };
  }, [loadNote, onSaveStatus]);

  // Back in front: show what another window saved meanwhile, unless a draft is pending.
  useWindowFocus(() => {
    const r = repoRef.current;
    const scheduler = schedulerRef.current;
    if (!r || !scheduler || statusRef.current !== 'ready') return;
    (async () => {
      const stored = await r.getNote(noteId);
      if (stored && !scheduler.isBehind(noteId, stored.revision)) return;
      if (await loadNote()) setState((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
    })().catch((error: unknown) => reportError(error));
  });

  const actions = useMemo<NoteWindowActions>(
    () => ({
      onEdit(title, content) {
        const scheduler = schedulerRef.current;
        if (!scheduler) return;
        scheduler.edit(noteId, title, content);
        // The body lives in the editor and the scheduler's draft: a keystroke
        // in it renders nothing else and leaves the window title alone.
        const titleChanged = editedTitle.current !== title;
        editedTitle.current = title;
        setState((s) =>
          s.note && (s.note.title !== title || s.saveStatus !== 'editing')
            ? { ...s, note: { ...s.note, title }, saveStatus: 'editing' }
            : s,
        );
        if (titleChanged) setWindowTitle(noteWindowTitle(title));
      },
      async flushAll() {
        await schedulerRef.current?.flushAll();
      },
      reportError,
      async retrySave() {
        await schedulerRef.current?.retry(noteId);
      },
      async reloadNote() {
        const scheduler = schedulerRef.current;
        if (scheduler?.isDirty(noteId) && !window.confirm(RELOAD_CONFIRM)) return;
        await scheduler?.discard(noteId);
        await loadNote();
        setState((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
      },
      async addImage(input) {
        try {
          return await addLinkedImage(repo(), noteId, input);
        } catch (error) {
          reportError(error);
          return null;
        }
      },
      resolveAttachmentUrl(attachmentId) {
        return attachmentObjectUrl(repo(), attachmentId);
      },
      dismissBanner() {
        patch({ banner: null });
      },
    }),
    [loadNote, noteId, patch, reportError],
  );

  return { state, actions };
}
