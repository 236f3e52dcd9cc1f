import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ancestorIds, createRepository, emptyDocument, HeldLists, relistOneNote } from '../storage';
import type {
  EditorDocument,
  Folder,
  Id,
  ImportReport,
  LibraryCounts,
  Note,
  NoteQuery,
  NoteScope,
  NoteSort,
  NoteSummary,
  NotesRepository,
  PortableLibrary,
  SearchScope,
  TextSize,
  ThemeMode,
  UiPreferences,
} from '../storage';
import type { DraftContent } from '../domain/types';
import { applyAppearance, DEFAULT_TEXT_SIZE, DEFAULT_THEME } from './appearance';
import { addLinkedImage, attachmentObjectUrl } from './attachments';
import type { ImageInput } from './attachments';
import { DEFAULT_PANES } from './appLayout';
import type { PaneWidths } from './appLayout';
import {
  DEFAULT_SORT,
  initialSelection,
  selectionAfterRefresh,
  targetFolderForNewNote,
} from './noteSelection';
import { shownNote } from './noteDraft';
import { createPreferenceWriter } from './preferenceWriter';
import type { PreferenceWriter } from './preferenceWriter';
import { SaveScheduler } from './saveScheduler';
import type { SaveStatus, SaveStatusDetail } from './saveScheduler';
import { useWindowFocus } from './useWindowFocus';

import { errorMessage } from './notices';
import type { Banner } from './notices';

export { errorMessage };
export type { Banner };

export interface VexaluneState {
  status: 'loading' | 'ready' | 'error';
  initError: string | null;
  folders: Folder[];
  counts: LibraryCounts | null;
  scope: NoteScope;
  search: string;
  searchScope: SearchScope;
  sort: NoteSort;
  summaries: NoteSummary[];
  selectedNoteId: Id | null;
  currentNote: Note | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  expandedFolderIds: Set<Id>;
  paneWidths: PaneWidths;
  banner: Banner | null;
  focusTitleToken: number;
  editorVersion: number;
  theme: ThemeMode;
  textSize: TextSize;
  sidebarLibraryCollapsed: boolean;
  sidebarFoldersCollapsed: boolean;
  sidebarPaneCollapsed: boolean;
  noteListPaneCollapsed: boolean;
}

export interface VexaluneActions {
  selectScope(scope: NoteScope): Promise<void>;
  selectNote(noteId: Id): Promise<void>;
  backToNoteList(): Promise<void>;
  setSearch(text: string): Promise<void>;
  setSearchScope(mode: SearchScope): Promise<void>;
  setSort(sort: NoteSort): Promise<void>;
  listNotesForPalette(): Promise<NoteSummary[]>;
  revealFolderInSidebar(folderId: Id): void;
  onEdit(noteId: Id, title: string, content: DraftContent): void;
  /** The open note's title and body as last edited, saved or not. */
  liveDraft(noteId: Id): { title: string; content: EditorDocument } | null;
  retrySave(): Promise<void>;
  reloadCurrentNote(): Promise<void>;
  flushAll(): Promise<void>;
  hasUnsavedChanges(): boolean;
  createNote(): Promise<void>;
  createFolder(name: string, parentId: Id | null): Promise<Folder>;
  renameFolder(id: Id, name: string): Promise<void>;
  moveFolder(folderId: Id, parentId: Id | null, index: number): Promise<void>;
  deleteFolder(id: Id): Promise<void>;
  moveNote(noteId: Id, folderId: Id): Promise<void>;
  setArchived(noteId: Id, archived: boolean): Promise<void>;
  setTrashed(noteId: Id, trashed: boolean): Promise<void>;
  duplicateNote(noteId: Id): Promise<void>;
  importLibrary(library: PortableLibrary): Promise<ImportReport>;
  exportLibrary(): Promise<PortableLibrary>;
  addImageToCurrentNote(noteId: Id, input: ImageInput): Promise<Id | null>;
  resolveAttachmentUrl(attachmentId: Id): Promise<string | null>;
  reloadAfterSync(): Promise<void>;
  toggleFolder(id: Id): void;
  setPaneWidths(widths: PaneWidths): void;
  setAppearance(values: { theme: ThemeMode; textSize: TextSize }): void;
  toggleSidebarSection(section: 'library' | 'folders'): void;
  toggleSidebarPane(): void;
  toggleNoteListPane(): void;
  reportError(error: unknown): void;
  dismissBanner(): void;
}

export const CONFLICT_BANNER =
  'This note changed elsewhere. Your draft is kept. Copy it before reloading the saved version. Retry cannot overwrite a conflicting revision.';
export const RELOAD_CONFIRM =
  "Discard this note's unsaved draft and load the saved version? Copy your draft first if you want to keep it.";
export const OUTGOING_SAVE_FAILED = 'An outgoing note could not be saved: ';
const SAVE_DELAY_MS = 400;
const PREFERENCES_DELAY_MS = 250;

export function initialVexaluneState(): VexaluneState {
  return {
    status: 'loading',
    initError: null,
    folders: [],
    counts: null,
    scope: { kind: 'all' },
    search: '',
    searchScope: 'current',
    sort: { ...DEFAULT_SORT },
    summaries: [],
    selectedNoteId: null,
    currentNote: null,
    saveStatus: 'idle',
    saveError: null,
    expandedFolderIds: new Set(),
    paneWidths: { ...DEFAULT_PANES },
    banner: null,
    focusTitleToken: 0,
    editorVersion: 0,
    theme: DEFAULT_THEME,
    textSize: DEFAULT_TEXT_SIZE,
    sidebarLibraryCollapsed: false,
    sidebarFoldersCollapsed: false,
    sidebarPaneCollapsed: false,
    noteListPaneCollapsed: false,
  };
}

/** The record of remembered view state this window writes back. */
export function preferencesFromState(state: VexaluneState): UiPreferences {
  return {
    selectedScope: state.scope,
    selectedNoteId: state.selectedNoteId,
    expandedFolderIds: [...state.expandedFolderIds],
    paneWidths: { sidebar: state.paneWidths.sidebar, list: state.paneWidths.list },
    sort: state.sort,
    theme: state.theme,
    textSize: state.textSize,
    sidebarLibraryCollapsed: state.sidebarLibraryCollapsed,
    sidebarFoldersCollapsed: state.sidebarFoldersCollapsed,
    sidebarPaneCollapsed: state.sidebarPaneCollapsed,
    noteListPaneCollapsed: state.noteListPaneCollapsed,
  };
}

/** The view start-up derives from the stored preferences and the folder tree. */
export function viewFromPreferences(prefs: UiPreferences | null, folders: readonly Folder[]) {
  const p = prefs ?? {};
  return {
    scope: p.selectedScope ?? ({ kind: 'all' } as NoteScope),
    sort: p.sort ?? { ...DEFAULT_SORT },
    expandedFolderIds: new Set(
      p.expandedFolderIds ?? folders.filter((f) => f.parentId === null).map((f) => f.id),
    ),
    paneWidths: p.paneWidths ?? { ...DEFAULT_PANES },
    theme: p.theme ?? DEFAULT_THEME,
    textSize: p.textSize ?? DEFAULT_TEXT_SIZE,
    sidebarLibraryCollapsed: p.sidebarLibraryCollapsed ?? false,
    sidebarFoldersCollapsed: p.sidebarFoldersCollapsed ?? false,
    sidebarPaneCollapsed: p.sidebarPaneCollapsed ?? false,
    noteListPaneCollapsed: p.noteListPaneCollapsed ?? false,
  };
}

interface QueryMirror {
  scope: NoteScope;
  search: string;
  searchScope: SearchScope;
  sort: NoteSort;
  selectedNoteId: Id | null;
}

/** The state of a library window and every operation it performs on the library. */
export function useVexalune(): { state: VexaluneState; actions: VexaluneActions } {
  const [state, setState] = useState<VexaluneState>(initialVexaluneState);
  const repoRef = useRef<NotesRepository | null>(null);
  // Whole answers reused while the library is unchanged.
  const heldListsRef = useRef<HeldLists | null>(null);
  const schedulerRef = useRef<SaveScheduler | null>(null);
  const preferenceWriterRef = useRef<PreferenceWriter<UiPreferences> | null>(null);
  const loadSequence = useRef(0);
  const listSequence = useRef(0);
  const listsInFlight = useRef(0);
  const mounted = useRef(true);
  const mirror = useRef<QueryMirror>({
    scope: state.scope,
    search: state.search,
    searchScope: state.searchScope,
    sort: state.sort,
    selectedNoteId: state.selectedNoteId,
  });
  const stateRef = useRef(state);
  // Every render refreshes the mirrors; actions also write them before waiting.
  useLayoutEffect(() => {
    mirror.current = {
      scope: state.scope,
      search: state.search,
      searchScope: state.searchScope,
      sort: state.sort,
      selectedNoteId: state.selectedNoteId,
    };
    stateRef.current = state;
  });

  const patch = useCallback((changes: Partial<VexaluneState>) => {
    if (!mounted.current) return;
    setState((s) => ({ ...s, ...changes }));
  }, []);

  const repo = () => {
    const r = repoRef.current;
    if (!r) throw new Error('The library is not open yet');
    return r;
  };
  const heldLists = () => {
    const held = heldListsRef.current;
    if (!held) throw new Error('The library is not open yet');
    return held;
  };

  const reportError = useCallback(
    (error: unknown) => patch({ banner: { kind: 'error', message: errorMessage(error) } }),
    [patch],
  );

  const reloadStructure = useCallback(async () => {
    const r = repo();
    const [folders, counts] = await Promise.all([r.listFolders(), r.counts()]);
    patch({ folders, counts });
  }, [patch]);

  const currentQuery = (): NoteQuery => {
    const m = mirror.current;
    const query: NoteQuery = { scope: m.scope, searchScope: m.searchScope, sort: m.sort };
    if (m.search !== '') query.search = m.search;
    return query;
  };

  /** Lists the mirrored query; answers null when a newer listing overtook it. */
  const listCurrent = useCallback(async (): Promise<NoteSummary[] | null> => {
    const seq = ++listSequence.current;
    listsInFlight.current += 1;
    try {
      const summaries = await heldLists().list(currentQuery());
      return seq === listSequence.current ? summaries : null;
    } finally {
      listsInFlight.current -= 1;
    }
  }, []);

  const loadNoteIntoEditor = useCallback(
    async (noteId: Id | null, focusTitle = false) => {
      const seq = ++loadSequence.current;
      if (!noteId) {
        mirror.current.selectedNoteId = null;
        patch({
          currentNote: null,
          selectedNoteId: null,
          saveStatus: 'idle',
          saveError: null,
          focusTitleToken: 0,
        });
        return;
      }
      const stored = await repo().getNote(noteId);
      if (seq !== loadSequence.current || !mounted.current) return;
      if (!stored) {
        mirror.current.selectedNoteId = null;
        patch({ currentNote: null, selectedNoteId: null });
        return;
      }
      const scheduler = schedulerRef.current;
      const opened = shownNote(scheduler, stored);
      mirror.current.selectedNoteId = noteId;
      // The token asks each editor mount to focus its title: only the note
      // just created may carry it, or a search that opens another note would
      // pull the focus out of the search field mid-word.
      patch({
        currentNote: opened,
        selectedNoteId: noteId,
        saveStatus: scheduler?.status(noteId) ?? 'idle',
        saveError: scheduler?.lastError(noteId) ?? null,
        focusTitleToken: focusTitle ? Date.now() : 0,
      });
    },
    [patch],
  );

  const refreshList = useCallback(
    async (preserveSelection: boolean) => {
      const summaries = await listCurrent();
      if (!summaries) return;
      patch({ summaries });
      const next = selectionAfterRefresh(
        mirror.current.selectedNoteId,
        summaries,
        preserveSelection,
      );
      if (next !== undefined) await loadNoteIntoEditor(next);
    },
    [listCurrent, loadNoteIntoEditor, patch],
  );

  const onSaveStatus = useCallback(
    (detail: SaveStatusDetail) => {
      if (!mounted.current) return;
      if (detail.noteId === mirror.current.selectedNoteId) {
        const saveError = detail.error ?? null;
        // Every keystroke reports "editing" again: only a change renders the window.
        setState((s) =>
          s.saveStatus === detail.status && s.saveError === saveError
            ? s
            : { ...s, saveStatus: detail.status, saveError },
        );
      }
      if (detail.status === 'saved') {
        // A save changes one row (folders and counts stay): with 100 000 notes
        // listing them all again after every pause in typing would cost seconds.
        void (async () => {
          const r = repoRef.current;
          if (!r) return;
          if (listsInFlight.current > 0) {
            // A listing asked before this save may answer without it.
            const summaries = await listCurrent();
            if (summaries) patch({ summaries });
            return;
          }
          const seq = listSequence.current;
          const note = await r.getNote(detail.noteId);
          // A listing asked since then already holds the saved row.
          if (seq !== listSequence.current || !mounted.current) return;
          const query = currentQuery();
          setState((s) => ({
            ...s,
            summaries: relistOneNote(s.summaries, detail.noteId, note, s.folders, query),
          }));
        })().catch(() => undefined);
      }
      if (detail.status === 'failed' && detail.conflict) {
        patch({ banner: { kind: 'error', message: CONFLICT_BANNER } });
      }
    },
    [listCurrent, patch],
  );

  // Start-up: open the library, derive the view, list and open the remembered note.
  useEffect(() => {
    mounted.current = true;
    let cancelled = false;
    (async () => {
      const r = createRepository();
      await r.initialize();
      if (cancelled) return;
      repoRef.current = r;
      heldListsRef.current = new HeldLists(r);
      schedulerRef.current = new SaveScheduler(r, {
        debounceMs: SAVE_DELAY_MS,
        onStatus: onSaveStatus,
      });
      preferenceWriterRef.current = createPreferenceWriter<UiPreferences>(
        (prefs) => r.savePreferences(prefs),
        PREFERENCES_DELAY_MS,
      );
      const prefs = await r.getPreferences();
      if (cancelled) return;
      const folders = await r.listFolders();
      const counts = await r.counts();
      if (cancelled) return;
      const view = viewFromPreferences(prefs, folders);
      applyAppearance(view.theme, view.textSize);
      mirror.current.scope = view.scope;
      mirror.current.sort = view.sort;
      const summaries = await heldLists().list({ scope: view.scope, sort: view.sort });
      if (cancelled) return;
      const chosen = initialSelection(prefs?.selectedNoteId, summaries);
      setState((s) => ({ ...s, status: 'ready', folders, counts, summaries, ...view }));
      mirror.current.selectedNoteId = chosen;
      await loadNoteIntoEditor(chosen);
    })().catch((error: unknown) => {
      if (cancelled) return;
      setState((s) => ({ ...s, status: 'error', initError: errorMessage(error) }));
    });
    return () => {
      cancelled = true;
      mounted.current = false;
      preferenceWriterRef.current?.cancel();
    };
  }, [loadNoteIntoEditor, onSaveStatus]);

  // Preferences: written 250 ms after the last change of the remembered view.
  useEffect(() => {
    if (state.status !== 'ready' || !repoRef.current) return undefined;
    preferenceWriterRef.current?.schedule(preferencesFromState(state));
    return undefined;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    state.status,
    state.scope,
    state.selectedNoteId,
    state.expandedFolderIds,
    state.paneWidths,
    state.sort,
    state.theme,
    state.textSize,
    state.sidebarLibraryCollapsed,
    state.sidebarFoldersCollapsed,
    state.sidebarPaneCollapsed,
    state.noteListPaneCollapsed,
  ]);

  // Back in front: show what other windows saved meanwhile; a pending draft stays.
  useWindowFocus(() => {
    const scheduler = schedulerRef.current;
    if (stateRef.current.status !== 'ready' || !repoRef.current || !scheduler) return;
    (async () => {
      await reloadStructure();
      await refreshList(true);
      const id = mirror.current.selectedNoteId;
      if (!id) return;
      const stored = await repo().getNote(id);
      if (stored && !scheduler.isBehind(id, stored.revision)) return;
      if (id !== mirror.current.selectedNoteId) return;
      await loadNoteIntoEditor(id);
      setState((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
    })().catch((error: unknown) => reportError(error));
  });

  const saveDraftFirst = async (noteId: Id) => {
    const scheduler = schedulerRef.current;
    if (scheduler?.isDirty(noteId)) await scheduler.flush(noteId);
  };

  const actions = useMemo<VexaluneActions>(() => {
    const selectScope = async (scope: NoteScope) => {
      mirror.current.scope = scope;
      mirror.current.search = '';
      patch({ scope, search: '' });
      const summaries = await listCurrent();
      if (!summaries) return;
      patch({ summaries });
      await loadNoteIntoEditor(summaries[0]?.id ?? null);
    };

    const createNote = async () => {
      const s = stateRef.current;
      const target = targetFolderForNewNote(mirror.current.scope, s.folders);
      if (!target) return;
      const note = await repo().createNote({
        folderId: target.id,
        title: '',
        content: emptyDocument(),
      });
      const scope: NoteScope =
        mirror.current.scope.kind === 'folder'
          ? mirror.current.scope
          : { kind: 'folder', folderId: target.id };
      mirror.current.scope = scope;
      mirror.current.search = '';
      patch({ scope, search: '' });
      await reloadStructure();
      const summaries = await listCurrent();
      if (summaries) patch({ summaries });
      await loadNoteIntoEditor(note.id, true);
    };

    const changeAndRelist = async (noteId: Id, write: () => Promise<void>, preserve: boolean) => {
      await saveDraftFirst(noteId);
      await write();
      await reloadStructure();
      await refreshList(preserve);
    };

    return {
      selectScope,
      async selectNote(noteId) {
        const previous = mirror.current.selectedNoteId;
        const scheduler = schedulerRef.current;
        if (previous && previous !== noteId && scheduler?.isDirty(previous)) {
          scheduler.flush(previous).catch((error: unknown) => {
            patch({
              banner: { kind: 'error', message: OUTGOING_SAVE_FAILED + errorMessage(error) },
            });
          });
        }
        mirror.current.selectedNoteId = noteId;
        await loadNoteIntoEditor(noteId);
      },
      async backToNoteList() {
        await loadNoteIntoEditor(null);
      },
      async setSearch(text) {
        mirror.current.search = text;
        patch({ search: text });
        await refreshList(false);
      },
      async setSearchScope(mode) {
        mirror.current.searchScope = mode;
        patch({ searchScope: mode });
        await refreshList(false);
      },
      async setSort(sort) {
        mirror.current.sort = sort;
        patch({ sort });
        await refreshList(true);
      },
      listNotesForPalette() {
        return heldLists().list({
          scope: { kind: 'all' },
          searchScope: 'all',
          sort: { key: 'updatedAt', direction: 'desc' },
        });
      },
      revealFolderInSidebar(folderId) {
        setState((s) => {
          const expanded = new Set(s.expandedFolderIds);
          for (const id of ancestorIds(s.folders, folderId)) expanded.add(id);
          return { ...s, expandedFolderIds: expanded, sidebarFoldersCollapsed: false };
        });
      },
      onEdit(noteId, title, content) {
        const scheduler = schedulerRef.current;
        if (!noteId || !scheduler) return;
        scheduler.edit(noteId, title, content);
        // The body lives in the editor and the scheduler's draft (liveDraft):
        // a keystroke in it renders nothing else of the window.
        setState((s) =>
          s.currentNote?.id === noteId &&
          (s.currentNote.title !== title || s.saveStatus !== 'editing')
            ? { ...s, currentNote: { ...s.currentNote, title }, saveStatus: 'editing' }
            : s,
        );
      },
      liveDraft(noteId) {
        return schedulerRef.current?.getDraft(noteId) ?? null;
      },
      async retrySave() {
        const id = mirror.current.selectedNoteId;
        if (id && schedulerRef.current) await schedulerRef.current.retry(id);
      },
      async reloadCurrentNote() {
        const id = mirror.current.selectedNoteId;
        const scheduler = schedulerRef.current;
        if (!id) return;
        if (scheduler?.isDirty(id) && !window.confirm(RELOAD_CONFIRM)) return;
        await scheduler?.discard(id);
        await loadNoteIntoEditor(id);
        setState((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
      },
      async flushAll() {
        // A view change made just before closing is written too.
        await Promise.all([schedulerRef.current?.flushAll(), preferenceWriterRef.current?.flush()]);
      },
      hasUnsavedChanges() {
        return schedulerRef.current?.hasUnsavedChanges() ?? false;
      },
      createNote,
      async createFolder(name, parentId) {
        const folder = await repo().createFolder({ name, parentId });
        await reloadStructure();
        if (parentId) {
          setState((s) => ({
            ...s,
            expandedFolderIds: new Set(s.expandedFolderIds).add(parentId),
          }));
        }
        return folder;
      },
      async renameFolder(id, name) {
        await repo().renameFolder(id, name);
        await reloadStructure();
      },
      async moveFolder(folderId, parentId, index) {
        try {
          await repo().moveFolder(folderId, parentId, index);
          await reloadStructure();
        } catch (error) {
          reportError(error);
        }
      },
      async deleteFolder(id) {
        try {
          await repo().deleteFolder(id);
          await reloadStructure();
          const scope = mirror.current.scope;
          if (scope.kind === 'folder' && scope.folderId === id) await selectScope({ kind: 'all' });
        } catch (error) {
          reportError(error);
        }
      },
      moveNote(noteId, folderId) {
        return changeAndRelist(
          noteId,
          async () => {
            await repo().moveNote(noteId, folderId);
            // The open note's folder line reads its folder id, which the editor keeps from its load.
            if (mounted.current)
              setState((s) =>
                s.currentNote?.id === noteId
                  ? { ...s, currentNote: { ...s.currentNote, folderId } }
                  : s,
              );
          },
          true,
        );
      },
      setArchived(noteId, archived) {
        return changeAndRelist(noteId, () => repo().setArchived(noteId, archived), false);
      },
      setTrashed(noteId, trashed) {
        return changeAndRelist(noteId, () => repo().setTrashed(noteId, trashed), false);
      },
      async duplicateNote(noteId) {
        await saveDraftFirst(noteId);
        const copy = await repo().duplicateNote(noteId);
        await reloadStructure();
        await refreshList(true);
        mirror.current.selectedNoteId = copy.id;
        await loadNoteIntoEditor(copy.id);
      },
      async importLibrary(library) {
        try {
          await schedulerRef.current?.flushAll();
          const report = await repo().importLibrary(library);
          await reloadStructure();
          await refreshList(false);
          const warnings = report.warnings;
          patch({
            banner:
              warnings.length > 0
                ? {
                    kind: 'warn',
                    message: `Imported ${report.importedNotes} notes with ${warnings.length} warning(s): ${warnings[0]}`,
                  }
                : null,
          });
          return report;
        } catch (error) {
          reportError(error);
          throw error;
        }
      },
      async exportLibrary() {
        await schedulerRef.current?.flushAll();
        return repo().exportLibrary();
      },
      async addImageToCurrentNote(noteId, input) {
        if (!noteId) return null;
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
      async reloadAfterSync() {
        await reloadStructure();
        await refreshList(true);
        const id = mirror.current.selectedNoteId;
        if (id && !schedulerRef.current?.isDirty(id)) {
          await loadNoteIntoEditor(id);
          setState((s) => ({ ...s, editorVersion: s.editorVersion + 1 }));
        }
      },
      toggleFolder(id) {
        setState((s) => {
          const expanded = new Set(s.expandedFolderIds);
          if (expanded.has(id)) expanded.delete(id);
          else expanded.add(id);
          return { ...s, expandedFolderIds: expanded };
        });
      },
      setPaneWidths(widths) {
        patch({ paneWidths: { sidebar: widths.sidebar, list: widths.list } });
      },
      setAppearance({ theme, textSize }) {
        applyAppearance(theme, textSize);
        patch({ theme, textSize });
      },
      toggleSidebarSection(section) {
        setState((s) =>
          section === 'library'
            ? { ...s, sidebarLibraryCollapsed: !s.sidebarLibraryCollapsed }
            : { ...s, sidebarFoldersCollapsed: !s.sidebarFoldersCollapsed },
        );
      },
      toggleSidebarPane() {
        setState((s) => ({ ...s, sidebarPaneCollapsed: !s.sidebarPaneCollapsed }));
      },
      toggleNoteListPane() {
        setState((s) => ({ ...s, noteListPaneCollapsed: !s.noteListPaneCollapsed }));
      },
      reportError,
      dismissBanner() {
        patch({ banner: null });
      },
    };
  }, [listCurrent, loadNoteIntoEditor, patch, refreshList, reloadStructure, reportError]);

  return { state, actions };
}
