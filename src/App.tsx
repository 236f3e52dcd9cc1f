import { useCallback, useEffect, useMemo, useState } from 'react';
import { computeAppGridColumns, LIST_WIDTH_BOUNDS, SIDEBAR_WIDTH_BOUNDS } from './app/appLayout';
import {
  commandEnabled,
  folderMenuItems,
  noteMenuItems,
  noteTarget,
  paletteCommands,
  runCommand,
} from './app/commands';
import { PaneResizer } from './app/PaneResizer';
import { useNativeCloseCoordinator } from './app/useNativeCloseCoordinator';
import { useNativeMenuSync } from './app/useNativeMenuSync';
import { useNativeSync } from './app/useNativeSync';
import { usePalette } from './app/usePalette';
import { useLibraryWindow } from './app/useLibraryWindow';
import { useWindowCommands } from './app/useWindowCommands';
import { useWindowHandlers } from './app/useWindowHandlers';
import type { RowMenu } from './app/useWindowHandlers';
import { WindowDialogs } from './app/WindowDialogs';
import type { DialogState } from './app/WindowDialogs';
import { ClosingOverlay, ReadOnlyNotice, WindowBanner } from './app/WindowNotices';
import { ContextMenu } from './features/dialogs/ContextMenu';
import { PointerDragProvider } from './features/dnd/pointerDragMove';
import { AttachmentProvider, Editor } from './features/editor';
import { NoteList } from './features/noteList/NoteList';
import { NoteListToggle } from './features/noteList/NoteListToggle';
import { Sidebar } from './features/sidebar/Sidebar';
import { SyncStatusIndicator } from './features/sidebar/SyncStatusIndicator';
import { CommandPalette } from './features/ui/CommandPalette';
import { isNativeRuntime } from './platform/runtime';
import { folderPath } from './storage';

// The separator after each pane: its class, its accessible name and its bounds.
const PANE_SPLITS = {
  sidebar: { className: 'sidebar-split', label: 'Folder sidebar width', ...SIDEBAR_WIDTH_BOUNDS },
  list: { className: 'list-split', label: 'Note list width', ...LIST_WIDTH_BOUNDS },
};
// The landmark around each separator, named apart from the panes' own.
const SPLIT_REGIONS = { sidebar: 'Folder sidebar separator', list: 'Notes separator' };

/** Marked on the page's performance timeline once the first note rows have been painted. */
export const NOTE_ROWS_PAINTED_MARK = 'vexalune:note-rows-painted';

/** The root of a library window: three panes, menus, dialogs and shortcuts. */
export function App() {
  const { state, actions } = useLibraryWindow();
  const [menu, setMenu] = useState<RowMenu>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const ready = state.status === 'ready';

  // A task queued from the frame's animation callbacks runs once that frame is rendered.
  const listed = state.summaries.length > 0;
  useEffect(() => {
    if (!listed || performance.getEntriesByName(NOTE_ROWS_PAINTED_MARK).length > 0) return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        if (performance.getEntriesByName(NOTE_ROWS_PAINTED_MARK).length === 0)
          performance.mark(NOTE_ROWS_PAINTED_MARK);
      }, 0),
    );
  }, [listed]);

  const closing = useNativeCloseCoordinator(actions.flushAll, actions.reportError);
  useNativeSync(actions.reloadAfterSync, actions.reportError);

  // Every operation started from the window: a failure ends as its error banner.
  const run = useCallback(
    (operation: Promise<unknown>) => {
      operation.catch((error: unknown) => actions.reportError(error));
    },
    [actions],
  );
  const palette = usePalette(actions, ready, run);
  const { openPalette } = palette;
  const attachmentResolver = useMemo(
    () => ({ resolveUrl: actions.resolveAttachmentUrl }),
    [actions],
  );

  const ctx = useWindowCommands({ state, actions, run, openDialog: setDialog, openPalette });
  useNativeMenuSync(state);

  // Outside the shell, leaving the page with unsaved drafts asks first.
  useEffect(() => {
    if (isNativeRuntime()) return undefined;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!actions.hasUnsavedChanges()) return;
      event.preventDefault();
      event.returnValue = '';
      run(actions.flushAll());
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [actions, run]);

  const selected = state.selectedNoteId ? noteTarget(state, state.selectedNoteId) : null;
  const { id: selectedId, archived: selectedArchived, trashed: selectedTrashed } = selected ?? {};
  const shownAccess = state.readOnlyReason;
  const commands = useMemo(
    () =>
      paletteCommands(
        ctx,
        selectedId
          ? { id: selectedId, archived: !!selectedArchived, trashed: !!selectedTrashed }
          : null,
        { readOnlyReason: shownAccess },
      ),
    [ctx, selectedId, selectedArchived, selectedTrashed, shownAccess],
  );

  const on = useWindowHandlers(ctx, setMenu);
  const widths = state.paneWidths;
  // Each separator sits between two panes' landmarks, so it is given one of its own.
  const split = (pane: keyof typeof PANE_SPLITS) => (
    <div
      className={`pane-split ${PANE_SPLITS[pane].className}`}
      role="region"
      aria-label={SPLIT_REGIONS[pane]}
    >
      <PaneResizer {...PANE_SPLITS[pane]} value={widths[pane]} onChange={on.widths[pane]} />
    </div>
  );

  const noteListCollapsed = state.noteListPaneCollapsed;
  const noteListToggle = useMemo(
    () =>
      noteListCollapsed ? <NoteListToggle collapsed onToggle={actions.toggleNoteListPane} /> : null,
    [noteListCollapsed, actions],
  );

  // A search keystroke renders the whole window twice; the editor (its toolbar
  // and document view) only when one of its own inputs changed.
  const current = state.currentNote;
  const {
    editorVersion,
    folders,
    saveStatus,
    saveError,
    focusTitleToken,
    incoming,
    readOnlyReason,
  } = state;
  const editor = useMemo(
    () =>
      current ? (
        <Editor
          key={`${current.id}:${editorVersion}`}
          note={current}
          folderName={folderPath(folders, current.folderId) || 'Notes'}
          saveStatus={saveStatus}
          saveError={saveError}
          focusTitleToken={focusTitleToken}
          incoming={incoming}
          readOnly={readOnlyReason !== null}
          onEdit={(title, content) => actions.onEdit(current.id, title, content)}
          onRetry={() => run(actions.retrySave())}
          onReload={() => run(actions.reloadCurrentNote())}
          onAddImage={(input) => actions.addImageToCurrentNote(current.id, input)}
          onOpenMenu={(x, y) => setMenu({ type: 'note', id: current.id, x, y })}
          noteListToggle={noteListToggle}
        />
      ) : null,
    [
      current,
      editorVersion,
      folders,
      saveStatus,
      saveError,
      focusTitleToken,
      incoming,
      readOnlyReason,
      noteListToggle,
      actions,
      run,
    ],
  );

  if (state.status === 'loading') return <div className="app-loading">Loading Vexalune…</div>;
  if (state.status === 'error') {
    return (
      <div className="app-error">
        <div>Vexalune could not open its data store.</div>
        <pre>{state.initError}</pre>
        <button type="button" onClick={() => window.location.reload()}>
          Retry
        </button>
      </div>
    );
  }

  const classes = ['app'];
  if (state.sidebarPaneCollapsed) classes.push('sidebar-collapsed');
  if (state.noteListPaneCollapsed) classes.push('note-list-collapsed');
  if (state.readOnlyReason !== null) classes.push('read-only');

  return (
    <AttachmentProvider value={attachmentResolver}>
      <PointerDragProvider
        folders={state.folders}
        disabled={!commandEnabled(state, 'moveNote')}
        {...on.drag}
      >
        <div
          className={classes.join(' ')}
          style={{
            gridTemplateColumns: computeAppGridColumns({
              sidebarCollapsed: state.sidebarPaneCollapsed,
              noteListCollapsed: state.noteListPaneCollapsed,
              sidebarWidth: widths.sidebar,
              listWidth: widths.list,
            }),
          }}
        >
          <ReadOnlyNotice reason={state.readOnlyReason} />
          <ClosingOverlay closing={closing} />
          <Sidebar
            folders={state.folders}
            counts={state.counts}
            scope={state.scope}
            expanded={state.expandedFolderIds}
            search={state.search}
            libraryCollapsed={state.sidebarLibraryCollapsed}
            foldersCollapsed={state.sidebarFoldersCollapsed}
            paneCollapsed={state.sidebarPaneCollapsed}
            canCreateFolder={commandEnabled(state, 'newFolder')}
            {...on.sidebar}
          />
          {split('sidebar')}
          <NoteList
            summaries={state.summaries}
            folders={state.folders}
            scope={state.scope}
            search={state.search}
            searchScope={state.searchScope}
            sort={state.sort}
            selectedNoteId={state.selectedNoteId}
            listedFor={state.listedFor}
            listPaneCollapsed={state.noteListPaneCollapsed}
            canCreate={commandEnabled(state, 'newNote')}
            {...on.noteList}
          />
          {split('list')}
          {editor ?? (
            <main className="pane editor">
              <header className="top toolbar">
                {noteListToggle}
                <span className="spacer" />
                <SyncStatusIndicator />
              </header>
              <div className="doc-scroll">
                <div className="empty">Select a note or create one</div>
              </div>
            </main>
          )}
          <WindowBanner banner={state.banner} onDismiss={actions.dismissBanner} />
          {menu ? (
            <ContextMenu
              x={menu.x}
              y={menu.y}
              items={
                menu.type === 'note'
                  ? noteMenuItems(ctx, state, menu.id)
                  : folderMenuItems(ctx, state, menu.id)
              }
              onClose={() => setMenu(null)}
            />
          ) : null}
          <WindowDialogs
            dialog={dialog}
            folders={state.folders}
            appearance={{ theme: state.theme, textSize: state.textSize }}
            actions={actions}
            run={run}
            onExportLibrary={() => runCommand(ctx, 'exportLibrary')}
            onImportLibrary={() => runCommand(ctx, 'importLibrary')}
            onImportLegacy={() => runCommand(ctx, 'importLegacy')}
            canImport={commandEnabled(state, 'importLibrary')}
            onClose={() => setDialog(null)}
          />
          <CommandPalette
            open={palette.open}
            mode={palette.mode}
            folders={state.folders}
            notes={palette.notes}
            notesLoading={palette.notesLoading}
            commands={commands}
            onClose={palette.closePalette}
            actions={palette.navigation}
          />
        </div>
      </PointerDragProvider>
    </AttachmentProvider>
  );
}
