import { useCallback, useMemo, useReducer, useRef, useState } from 'react';
import { setWindowTitle } from '../platform/windows';
import { folderPath } from '../storage';
import type { DraftContent } from '../domain/types';
import type { IncomingVersion } from '../features/editor';
import type { Id, Note, NotesRepository } from '../storage';
import { applyAppearance, DEFAULT_TEXT_SIZE, DEFAULT_THEME } from './appearance';
import type { ImageInput } from './attachments';
import { useNotices } from './notices';
import type { Banner } from './notices';
import type { SaveStatus, SaveStatusDetail } from './saveScheduler';
import { applyOpenNote, initialOpenNote } from './openNoteState';
import { useOpenNote } from './useOpenNote';
import { useRepositoryStartup } from './useRepositoryStartup';
import { useWindowFocus } from './useWindowFocus';

export interface NoteWindowState {
  status: 'loading' | 'ready' | 'error';
  initError: string | null;
  /** Why the library cannot be written; null when edits can be saved. */
  readOnlyReason: string | null;
  note: Note | null;
  folderName: string;
  saveStatus: SaveStatus;
  saveError: Error | null;
  banner: Banner | null;
  editorVersion: number;
  incoming: IncomingVersion | null;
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

/** The note window's title for a note title: trimmed, "Untitled" when blank. */
export function noteWindowTitle(title: string): string {
  const trimmed = title.trim();
  return trimmed === '' ? 'Untitled' : trimmed;
}

/** The state of a note window: one note, its own repository and save scheduler. */
export function useNoteWindow(noteId: Id): { state: NoteWindowState; actions: NoteWindowActions } {
  const mounted = useRef(true);
  const [shown, setShown] = useState<
    Pick<NoteWindowState, 'status' | 'initError' | 'readOnlyReason' | 'folderName'>
  >({
    status: 'loading',
    initError: null,
    readOnlyReason: null,
    folderName: '',
  });
  const { banner, ops: notices } = useNotices(mounted);
  const { reportError } = notices;
  const [open, dispatchOpen] = useReducer(applyOpenNote, undefined, initialOpenNote);
  const { ops: opened } = useOpenNote(mounted, reportError, dispatchOpen);
  const { repo, scheduler } = opened;
  const state = useMemo<NoteWindowState>(
    () => ({ ...shown, ...open, banner }),
    [shown, open, banner],
  );
  const loadSequence = useRef(0);
  // Written at once: a load must not leave the error screen it finds.
  const statusRef = useRef<NoteWindowState['status']>('loading');
  const setStatus = useCallback((changes: Partial<typeof shown>) => {
    if (changes.status) statusRef.current = changes.status;
    if (mounted.current) setShown((s) => ({ ...s, ...changes }));
  }, []);
  // The title last handed on by the editor: the window title changes only with it.
  const editedTitle = useRef<string | null>(null);

  /** Shows the stored note, or its unsaved draft over it; answers whether it was shown. */
  const loadNote = useCallback(async (): Promise<boolean> => {
    const seq = ++loadSequence.current;
    const r = repo();
    const stored = await r.getNote(noteId);
    if (seq !== loadSequence.current || !mounted.current) return false;
    if (!stored) {
      setStatus({ status: 'error', initError: NOTE_GONE });
      return false;
    }
    const folders = await r.listFolders();
    if (seq !== loadSequence.current || !mounted.current) return false;
    // An error screen stays: nothing leaves it.
    if (statusRef.current === 'error') return false;
    const note = opened.show(stored);
    setStatus({ status: 'ready', folderName: folderPath(folders, stored.folderId) || 'Notes' });
    setWindowTitle(noteWindowTitle(note.title));
    return true;
  }, [noteId, opened, repo, setStatus]);

  const onSaveStatus = useCallback(
    (detail: SaveStatusDetail) => {
      if (!mounted.current || detail.noteId !== noteId) return;
      opened.status(detail);
      // Fresh revision, times and folder path; a draft typed since wins.
      if (detail.status === 'saved') loadNote().catch(() => undefined);
      if (detail.status === 'failed' && detail.conflict) {
        notices.show({ kind: 'error', message: NOTE_WINDOW_CONFLICT_BANNER });
      }
    },
    [loadNote, noteId, notices, opened],
  );

  const start = useCallback(
    async (r: NotesRepository, cancelled: () => boolean) => {
      const [access, prefs] = await Promise.all([r.libraryAccess?.(), r.getPreferences()]);
      if (cancelled()) return;
      if (access?.readOnly) setStatus({ readOnlyReason: access.reason });
      applyAppearance(prefs?.theme ?? DEFAULT_THEME, prefs?.textSize ?? DEFAULT_TEXT_SIZE);
      opened.attach(r, onSaveStatus);
      await loadNote();
    },
    [loadNote, onSaveStatus, opened, setStatus],
  );
  const fail = useCallback(
    (initError: string) => setStatus({ status: 'error', initError }),
    [setStatus],
  );
  useRepositoryStartup(mounted, start, fail);

  // Back in front: show what another window saved meanwhile, where the
  // user's caret and unsaved keys are.
  useWindowFocus(() => {
    if (!scheduler() || statusRef.current !== 'ready') return;
    const reload = () => {
      loadNote()
        .then((shownAgain) => shownAgain && opened.remount())
        .catch((error: unknown) => reportError(error));
    };
    (async () => {
      const stored = await repo().getNote(noteId);
      if (statusRef.current !== 'ready') return;
      // Taken in: the window title and the folder path follow, as after a save.
      if (stored) opened.offer(stored, reload, () => void loadNote().catch(() => undefined));
      else reload();
    })().catch((error: unknown) => reportError(error));
  });

  const actions = useMemo<NoteWindowActions>(
    () => ({
      onEdit(title, content) {
        if (!scheduler()) return;
        opened.edit(noteId, title, content);
        // A keystroke in the body leaves the window title alone.
        const titleChanged = editedTitle.current !== title;
        editedTitle.current = title;
        if (titleChanged) setWindowTitle(noteWindowTitle(title));
      },
      async flushAll() {
        await scheduler()?.flushAll();
      },
      reportError,
      retrySave: () => opened.retry(noteId),
      reloadNote: () => opened.reload(noteId, loadNote),
      addImage: (input) => opened.addImage(noteId, input),
      resolveAttachmentUrl: opened.resolveAttachmentUrl,
      dismissBanner: notices.dismissBanner,
    }),
    [loadNote, noteId, notices, opened, reportError, scheduler],
  );

  return { state, actions };
}
