import { useCallback, useMemo, useRef } from 'react';
import { HeldLists } from '../storage';
import type { Id, NoteScope, NotesRepository, UiPreferences } from '../storage';
import type { LibraryWindowActions } from './libraryWindowActions';
import { applyLibraryWindow, initialLibraryWindowState } from './libraryWindowState';
import type { LibraryWindowState } from './libraryWindowState';
import { initialSelection, selectionAfterRefresh } from './noteSelection';
import { errorMessage, noticeOps } from './notices';
import type { Banner } from './notices';
import type { OpenNoteAction } from './openNoteState';
import { createPreferenceWriter } from './preferenceWriter';
import type { PreferenceWriter } from './preferenceWriter';
import type { SaveStatusDetail } from './saveScheduler';
import { useLibraryList } from './useLibraryList';
import { useLibraryChanges } from './libraryChanges';
import { RELOAD_CONFIRM, useOpenNote } from './useOpenNote';
import { useRepositoryStartup } from './useRepositoryStartup';
import {
  preferencesFromState,
  useRememberedView,
  useViewPreferences,
  viewFromPreferences,
} from './useViewPreferences';
import { useWindowFocus } from './useWindowFocus';
import { useWindowStore } from './windowStore';

export { errorMessage, RELOAD_CONFIRM };
export type { Banner };
export { initialLibraryWindowState, preferencesFromState, viewFromPreferences };
export type { LibraryWindowActions, LibraryWindowState };

export const CONFLICT_BANNER =
  'This note changed elsewhere. Your draft is kept. Copy it before reloading the saved version. Retry cannot overwrite a conflicting revision.';
export const OUTGOING_SAVE_FAILED = 'An outgoing note could not be saved: ';
const PREFERENCES_DELAY_MS = 250;

/**
 * Resolves once the frame with the changes made so far is painted, or after
 * a tenth of a second in a window that paints no frames (hidden).
 */
function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    setTimeout(resolve, 100);
    if (typeof requestAnimationFrame === 'function') {
      requestAnimationFrame(() => setTimeout(resolve, 0));
    }
  });
}

/**
 * The state of a library window, one state changed by the actions of
 * `applyLibraryWindow`, and every operation it performs on the library.
 */
export function useLibraryWindow(): { state: LibraryWindowState; actions: LibraryWindowActions } {
  const mounted = useRef(true);
  const [state, store] = useWindowStore(applyLibraryWindow, initialLibraryWindowState);
  const { dispatch } = store;
  const notices = useMemo(
    () => noticeOps((banner) => dispatch({ type: 'bannerShown', banner })),
    [dispatch],
  );
  const { reportError, show: showBanner } = notices;
  const listing = useLibraryList(store);
  const dispatchNote = useCallback(
    (action: OpenNoteAction) => dispatch({ type: 'note', action }),
    [dispatch],
  );
  const { ops: opened } = useOpenNote(mounted, reportError, dispatchNote);
  const viewOps = useViewPreferences(dispatch);
  // Whole answers reused while the library is unchanged.
  const heldListsRef = useRef<HeldLists | null>(null);
  const preferenceWriterRef = useRef<PreferenceWriter<UiPreferences> | null>(null);
  const loadSequence = useRef(0);
  const askTitleFocus = useCallback(
    (token: number) => dispatch({ type: 'titleFocusAsked', token }),
    [dispatch],
  );

  const heldLists = () => {
    const held = heldListsRef.current;
    if (!held) throw new Error('The library is not open yet');
    return held;
  };
  const { repo, scheduler } = opened;

  const reloadStructure = useCallback(async () => {
    const r = repo();
    const [folders, counts] = await Promise.all([r.listFolders(), r.counts()]);
    listing.setStructure(folders, counts);
  }, [listing, repo]);

  const listCurrent = useCallback(() => listing.listCurrent(heldLists()), [listing]);

  const loadNoteIntoEditor = useCallback(
    async (noteId: Id | null, focusTitle = false) => {
      const seq = ++loadSequence.current;
      if (!noteId) {
        listing.setQuery({ selectedNoteId: null });
        opened.clear(true);
        askTitleFocus(0);
        return;
      }
      const stored = await repo().getNote(noteId);
      if (seq !== loadSequence.current || !mounted.current) return;
      listing.setQuery({ selectedNoteId: stored ? noteId : null });
      if (!stored) return opened.clear(false);
      opened.show(stored);
      // The token asks each editor mount to focus its title: only the note
      // just created may carry it, or a search that opens another note would
      // pull the focus out of the search field mid-word.
      askTitleFocus(focusTitle ? Date.now() : 0);
    },
    [askTitleFocus, listing, opened, repo],
  );

  const refreshList = useCallback(
    async (preserveSelection: boolean) => {
      const summaries = await listCurrent();
      if (!summaries) return;
      listing.setSummaries(summaries);
      const next = selectionAfterRefresh(
        listing.query().selectedNoteId,
        summaries,
        preserveSelection,
      );
      if (next === undefined) return;
      // The list is painted first: opening a note in the editor takes longer
      // than the frame, and a newer listing makes the choice stale.
      const seq = listing.listSequence();
      await afterPaint();
      if (seq === listing.listSequence()) await loadNoteIntoEditor(next);
    },
    [listCurrent, listing, loadNoteIntoEditor],
  );

  const onSaveStatus = useCallback(
    (detail: SaveStatusDetail) => {
      if (!mounted.current) return;
      if (detail.noteId === listing.query().selectedNoteId) opened.status(detail);
      if (detail.status === 'saved') {
        // A save changes one row (folders and counts stay): with 100 000 notes
        // listing them all again after every pause in typing would cost seconds.
        void (async () => {
          if (listing.listing()) {
            // A listing asked before this save may answer without it.
            const summaries = await listCurrent();
            if (summaries) listing.setSummaries(summaries);
            return;
          }
          const seq = listing.listSequence();
          const asked = listing.currentQuery();
          // The held answer the save brought along, with the row where the store lists it.
          const held = heldLists().reuse(asked);
          if (held) return listing.setSummaries(held);
          // Else the row the save answered, placed in the list shown.
          const row = heldLists().savedRow(detail.noteId, asked);
          if (row !== undefined) return listing.placeRow(detail.noteId, row);
          const note = await repo().getNote(detail.noteId);
          // A listing asked since then already holds the saved row.
          if (seq !== listing.listSequence()) return;
          listing.relistOne(detail.noteId, note);
        })().catch(() => undefined);
      }
      if (detail.status === 'failed' && detail.conflict) {
        showBanner({ kind: 'error', message: CONFLICT_BANNER });
      }
    },
    [listCurrent, listing, opened, repo, showBanner],
  );

  // Start-up: open the library, derive the view, list and open the remembered note.
  const start = useCallback(
    async (r: NotesRepository, cancelled: () => boolean) => {
      const held = new HeldLists(r);
      heldListsRef.current = held;
      // The window's own writes of one note keep the held answers.
      opened.attach(held.tracking(), onSaveStatus);
      // Asked together: the store answers them in order, and the page does
      // not wait for each answer before asking the next.
      const [access, prefs, folders, counts] = await Promise.all([
        r.libraryAccess?.(),
        r.getPreferences(),
        r.listFolders(),
        r.counts(),
      ]);
      if (cancelled()) return;
      const readOnlyReason = access?.readOnly ? access.reason : null;
      // A library that cannot be written keeps no view either.
      if (readOnlyReason === null) {
        preferenceWriterRef.current = createPreferenceWriter<UiPreferences>(
          (record) => r.savePreferences(record),
          PREFERENCES_DELAY_MS,
        );
      }
      const { scope, sort, ...shown } = viewFromPreferences(prefs, folders);
      viewOps.restore(shown);
      listing.setQuery({ scope, sort });
      const summaries = await heldLists().list({ scope, sort });
      if (cancelled()) return;
      const chosen = initialSelection(prefs?.selectedNoteId, summaries);
      dispatch({
        type: 'started',
        readOnlyReason,
        folders,
        counts,
        summaries,
        selectedNoteId: chosen,
      });
      await loadNoteIntoEditor(chosen);
    },
    [dispatch, listing, loadNoteIntoEditor, onSaveStatus, opened, viewOps],
  );
  const fail = useCallback(
    (initError: string) => dispatch({ type: 'failed', initError }),
    [dispatch],
  );
  const stop = useCallback(() => preferenceWriterRef.current?.cancel(), []);
  useRepositoryStartup(mounted, start, fail, stop);

  useRememberedView(state, preferenceWriterRef);

  // Back in front: show what other windows saved meanwhile. The click that
  // raised the window may already have placed the caret, and keys follow it.
  useWindowFocus(() => {
    if (store.get().status !== 'ready' || !scheduler()) return;
    (async () => {
      const id = listing.query().selectedNoteId;
      // Asked first, so that few keys land in the older text.
      const [stored] = await Promise.all([
        id ? repo().getNote(id) : null,
        reloadStructure().then(() => refreshList(true)),
      ]);
      if (!id || id !== listing.query().selectedNoteId) return;
      const reload = () => {
        void loadNoteIntoEditor(id)
          .then(() => opened.remount())
          .catch((error: unknown) => reportError(error));
      };
      if (stored) opened.offer(stored, reload);
      else reload();
    })().catch((error: unknown) => reportError(error));
  });

  const selectScope = useCallback(
    async (scope: NoteScope) => {
      listing.setQuery({ scope, search: '' });
      const summaries = await listCurrent();
      if (!summaries) return;
      listing.setSummaries(summaries);
      await loadNoteIntoEditor(summaries[0]?.id ?? null);
    },
    [listCurrent, listing, loadNoteIntoEditor],
  );
  const steps = useMemo(
    () => ({ reloadStructure, refreshList, listCurrent, loadNoteIntoEditor, selectScope }),
    [reloadStructure, refreshList, listCurrent, loadNoteIntoEditor, selectScope],
  );
  const changes = useLibraryChanges(listing, opened, notices, viewOps.expandFolder, steps);

  const actions = useMemo<LibraryWindowActions>(() => {
    const relistAfter = (preserve: boolean) => refreshList(preserve);

    return {
      ...changes,
      selectScope,
      async selectNote(noteId) {
        const previous = listing.query().selectedNoteId;
        const saves = scheduler();
        if (previous && previous !== noteId && saves?.isDirty(previous)) {
          saves.flush(previous).catch((error: unknown) => {
            showBanner({ kind: 'error', message: OUTGOING_SAVE_FAILED + errorMessage(error) });
          });
        }
        listing.setQuery({ selectedNoteId: noteId });
        await loadNoteIntoEditor(noteId);
      },
      async backToNoteList() {
        await loadNoteIntoEditor(null);
      },
      async setSearch(text) {
        listing.setQuery({ search: text });
        await relistAfter(false);
      },
      async setSearchScope(mode) {
        listing.setQuery({ searchScope: mode });
        await relistAfter(false);
      },
      async setSort(sort) {
        listing.setQuery({ sort });
        await relistAfter(true);
      },
      listNotesForPalette() {
        return heldLists().list({
          scope: { kind: 'all' },
          searchScope: 'all',
          sort: { key: 'updatedAt', direction: 'desc' },
        });
      },
      revealFolderInSidebar(folderId) {
        viewOps.revealFolder(folderId);
      },
      onEdit(noteId, title, content) {
        if (noteId) opened.edit(noteId, title, content);
      },
      liveDraft(noteId) {
        return scheduler()?.getDraft(noteId) ?? null;
      },
      async retrySave() {
        const id = listing.query().selectedNoteId;
        if (id) await opened.retry(id);
      },
      async reloadCurrentNote() {
        const id = listing.query().selectedNoteId;
        if (id) await opened.reload(id, () => loadNoteIntoEditor(id));
      },
      async flushAll() {
        // A view change made just before closing is written too.
        await Promise.all([scheduler()?.flushAll(), preferenceWriterRef.current?.flush()]);
      },
      hasUnsavedChanges() {
        return scheduler()?.hasUnsavedChanges() ?? false;
      },
      async addImageToCurrentNote(noteId, input) {
        return noteId ? opened.addImage(noteId, input) : null;
      },
      resolveAttachmentUrl: opened.resolveAttachmentUrl,
      async reloadAfterSync() {
        await reloadStructure();
        await refreshList(true);
        const id = listing.query().selectedNoteId;
        // A draft stays as it is: its save meets the store's revision check.
        if (!id || scheduler()?.isDirty(id)) return;
        const stored = await repo().getNote(id);
        if (id !== listing.query().selectedNoteId) return;
        const reload = async () => {
          await loadNoteIntoEditor(id);
          opened.remount();
        };
        // Sync runs while the user types: the editor keeps its caret and focus.
        if (stored) opened.offer(stored, () => void reload().catch(reportError));
        else await reload();
      },
      toggleFolder: viewOps.toggleFolder,
      setPaneWidths: viewOps.setPaneWidths,
      setAppearance: viewOps.setAppearance,
      toggleSidebarSection: viewOps.toggleSidebarSection,
      toggleSidebarPane: viewOps.toggleSidebarPane,
      toggleNoteListPane: viewOps.toggleNoteListPane,
      reportError,
      warn: notices.warn,
      dismissBanner: notices.dismissBanner,
    };
  }, [
    changes,
    listing,
    selectScope,
    loadNoteIntoEditor,
    notices.dismissBanner,
    notices.warn,
    opened,
    refreshList,
    reloadStructure,
    repo,
    reportError,
    scheduler,
    showBanner,
    viewOps,
  ]);

  return { state, actions };
}
