import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { computeAppGridColumns, LIST_WIDTH_BOUNDS, SIDEBAR_WIDTH_BOUNDS } from './app/appLayout';
import {
  legacyImportMessage,
  libraryExportFileName,
  noteClipboardText,
  noteHtmlFileName,
} from './app/fileNames';
import { noteFlags } from './app/noteSelection';
import { PaneResizer } from './app/PaneResizer';
import { windowShortcut } from './app/shortcuts';
import { ClosingOverlay, WindowBanner } from './app/WindowNotices';
import {
  FOCUS_SEARCH_EVENT,
  focusSidebarSearch,
  shouldExpandSidebarBeforeSearch,
} from './app/sidebarSearchFocus';
import { useNativeCloseCoordinator } from './app/useNativeCloseCoordinator';
import { useNativeSync } from './app/useNativeSync';
import { useNativeMenuBar } from './app/useNativeMenuBar';
import { useNativeMenuSync } from './app/useNativeMenuSync';
import { openNoteInNewWindow } from './platform/windows';
import { errorMessage, useVexalune } from './app/useVexalune';
import type { VexaluneActions, VexaluneState } from './app/useVexalune';
import { ContextMenu } from './features/dialogs/ContextMenu';
import type { MenuItem } from './features/dialogs/ContextMenu';
import { KeyboardShortcutsDialog } from './features/dialogs/KeyboardShortcutsDialog';
import { MoveDialog } from './features/dialogs/MoveDialog';
import { PromptDialog } from './features/dialogs/PromptDialog';
import { SettingsDialog } from './features/dialogs/SettingsDialog';
import { NoteList } from './features/noteList/NoteList';
import { NoteListToggle } from './features/noteList/NoteListToggle';
import { Sidebar } from './features/sidebar/Sidebar';
import { SyncStatusIndicator } from './features/sidebar/SyncStatusIndicator';
import { AttachmentProvider, Editor } from './features/editor';
import { PointerDragProvider } from './features/dnd/pointerDragMove';
import { CommandPalette } from './features/ui/CommandPalette';
import type { CommandPaletteActions, PaletteMode } from './features/ui/commandPaletteLogic';
import { pickTextFile, saveTextFile } from './platform/files';
import { isNativeRuntime } from './platform/runtime';
import {
  derivePlainText,
  docToHtml,
  folderPath,
  migrateLegacyState,
  noteToHtmlDocument,
} from './storage';
import type { Id, NoteScope, NoteSummary, PortableLibrary } from './storage';

export type MenuState = { type: 'note' | 'folder'; id: Id; x: number; y: number } | null;

export type DialogState =
  | { kind: 'new-folder'; parentId: Id | null }
  | { kind: 'rename-folder'; id: Id; name: string }
  | { kind: 'move-folder'; id: Id }
  | { kind: 'move-note'; id: Id }
  | { kind: 'settings' }
  | { kind: 'shortcuts' }
  | null;

/** The library window's file and clipboard flows, over the controller's actions. */
function libraryFlows(actions: VexaluneActions) {
  const exportLibraryJson = async () => {
    const library = await actions.exportLibrary();
    await saveTextFile(libraryExportFileName(new Date()), JSON.stringify(library, null, 2));
  };

  const importLibraryJson = async () => {
    try {
      const text = await pickTextFile();
      if (text === null) return;
      await actions.importLibrary(JSON.parse(text) as PortableLibrary);
    } catch (error) {
      window.alert(`Import failed: ${errorMessage(error)}`);
    }
  };

  const importLegacy = async () => {
    try {
      const text = await pickTextFile();
      if (text === null) return;
      const { library, warnings } = migrateLegacyState(text, Date.now());
      const report = await actions.importLibrary(library);
      window.alert(legacyImportMessage(report.importedNotes, warnings));
    } catch (error) {
      window.alert(`Legacy import failed: ${errorMessage(error)}`);
    }
  };

  const exportNoteHtmlById = async (noteId: Id) => {
    await actions.flushAll();
    const library = await actions.exportLibrary();
    const note = library.notes.find((n) => n.id === noteId);
    if (!note) return;
    const images = new Map<string, string>();
    for (const link of library.noteAttachments) {
      if (link.noteId !== noteId) continue;
      const attachment = library.attachments.find((a) => a.id === link.attachmentId);
      if (attachment)
        images.set(attachment.id, `data:${attachment.mediaType};base64,${attachment.dataBase64}`);
    }
    const page = noteToHtmlDocument(note.title, docToHtml(note.content, images));
    await saveTextFile(noteHtmlFileName(note.title), page, 'text/html');
  };

  return { exportLibraryJson, importLibraryJson, importLegacy, exportNoteHtmlById };
}

async function copyNoteText(state: VexaluneState, actions: VexaluneActions): Promise<void> {
  const note = state.currentNote;
  if (state.status !== 'ready' || !note) return;
  // The live draft, not the text last loaded.
  const draft = actions.liveDraft(note.id) ?? note;
  await navigator.clipboard.writeText(
    noteClipboardText(draft.title, derivePlainText(draft.content)),
  );
}

/** The root of a library window: three panes, menus, dialogs and shortcuts. */
export function App() {
  const { state, actions } = useVexalune();
  const [menu, setMenu] = useState<MenuState>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const [commandPaletteOpen, setCommandPaletteOpen] = useState(false);
  const [paletteMode, setPaletteMode] = useState<PaletteMode>('general');
  const [paletteNotes, setPaletteNotes] = useState<NoteSummary[] | null>(null);
  const [paletteNotesLoading, setPaletteNotesLoading] = useState(false);
  const stateRef = useRef(state);
  useLayoutEffect(() => {
    stateRef.current = state;
  });

  const closing = useNativeCloseCoordinator(actions.flushAll, actions.reportError);
  useNativeSync(actions.reloadAfterSync, actions.reportError);

  const run = useCallback(
    (operation: Promise<unknown>) => {
      operation.catch((error: unknown) => actions.reportError(error));
    },
    [actions],
  );
  const flows = useMemo(() => libraryFlows(actions), [actions]);
  const attachmentResolver = useMemo(
    () => ({ resolveUrl: actions.resolveAttachmentUrl }),
    [actions],
  );

  // Opening marks the notes as loading; the load itself starts once the window is ready.
  const paletteOpenRef = useRef(false);
  const openPalette = useCallback((mode: PaletteMode) => {
    setPaletteMode(mode);
    if (!paletteOpenRef.current) setPaletteNotesLoading(true);
    paletteOpenRef.current = true;
    setCommandPaletteOpen(true);
  }, []);

  const focusFindInSidebar = useCallback(() => {
    if (stateRef.current.status !== 'ready') return;
    if (shouldExpandSidebarBeforeSearch(stateRef.current.sidebarPaneCollapsed)) {
      actions.toggleSidebarPane();
      setTimeout(() => window.dispatchEvent(new Event(FOCUS_SEARCH_EVENT)), 0);
    } else {
      focusSidebarSearch();
    }
  }, [actions]);

  const flagsOf = useCallback(
    (noteId: Id) => noteFlags(noteId, stateRef.current.summaries, stateRef.current.currentNote),
    [],
  );

  /** The commands on the selected note, for the menu bar and the palette. */
  const selectedNoteCommand = useCallback(
    (command: 'move' | 'duplicate' | 'copy' | 'delete' | 'archive' | 'export' | 'window') => {
      const s = stateRef.current;
      const selected = s.selectedNoteId;
      if (s.status !== 'ready' || !selected) return;
      switch (command) {
        case 'move':
          return setDialog({ kind: 'move-note', id: selected });
        case 'duplicate':
          return run(actions.duplicateNote(selected));
        case 'copy':
          return run(copyNoteText(s, actions));
        case 'delete':
          return run(actions.setTrashed(selected, !flagsOf(selected).trashed));
        case 'archive':
          return run(actions.setArchived(selected, !flagsOf(selected).archived));
        case 'export':
          return run(flows.exportNoteHtmlById(selected));
        case 'window':
          if (isNativeRuntime()) run(openNoteInNewWindow(selected));
          return undefined;
      }
    },
    [actions, flagsOf, flows, run],
  );

  /** The 23 native menu actions; format actions go to the editor. */
  const handleNativeMenuAction = useCallback(
    (id: string) => {
      const s = stateRef.current;
      if (s.status !== 'ready') return;
      switch (id) {
        case 'new_note':
          return run(actions.createNote());
        case 'settings':
          return setDialog({ kind: 'settings' });
        case 'new_folder':
          return setDialog({ kind: 'new-folder', parentId: null });
        case 'import_library':
          return run(flows.importLibraryJson());
        case 'export_library':
          return run(flows.exportLibraryJson());
        case 'find':
          return focusFindInSidebar();
        case 'toggle_sidebar':
          return actions.toggleSidebarPane();
        case 'toggle_note_list':
          return actions.toggleNoteListPane();
        case 'text_size_small':
        case 'text_size_medium':
        case 'text_size_large':
          return actions.setAppearance({
            theme: s.theme,
            textSize:
              id === 'text_size_small' ? 'small' : id === 'text_size_medium' ? 'medium' : 'large',
          });
        case 'command_palette':
          return openPalette('general');
        case 'go_to_note':
          return openPalette('notes');
        case 'go_to_folder':
          return openPalette('folders');
        case 'back_to_note_list':
          return run(actions.backToNoteList());
        case 'keyboard_shortcuts':
          return setDialog({ kind: 'shortcuts' });
        default:
          break;
      }
      switch (id) {
        case 'note_move':
          return selectedNoteCommand('move');
        case 'note_duplicate':
          return selectedNoteCommand('duplicate');
        case 'note_copy':
          return selectedNoteCommand('copy');
        case 'note_delete':
          return selectedNoteCommand('delete');
        case 'note_archive':
          return selectedNoteCommand('archive');
        case 'note_export_html':
          return selectedNoteCommand('export');
        case 'note_open_window':
          return selectedNoteCommand('window');
        default:
          return undefined;
      }
    },
    [actions, flows, focusFindInSidebar, openPalette, run, selectedNoteCommand],
  );
  useNativeMenuBar({ onMenuAction: handleNativeMenuAction });
  useNativeMenuSync(state);

  // Window shortcuts, listened to from the first render in every status.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const command = windowShortcut(event);
      if (!command) return;
      event.preventDefault();
      switch (command) {
        case 'palette':
          return openPalette('general');
        case 'find':
          return focusFindInSidebar();
        case 'toggle-sidebar':
          return actions.toggleSidebarPane();
        case 'toggle-note-list':
          return actions.toggleNoteListPane();
        case 'new-folder':
          return setDialog({ kind: 'new-folder', parentId: null });
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [actions, focusFindInSidebar, openPalette]);

  // Outside the shell, leaving the page with unsaved drafts asks first.
  useEffect(() => {
    if (isNativeRuntime()) return undefined;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!actions.hasUnsavedChanges()) return;
      event.preventDefault();
      event.returnValue = '';
      actions.flushAll().catch((error: unknown) => actions.reportError(error));
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [actions]);

  // The palette's notes, read again at every opening; a load that outlives its opening is dropped.
  const ready = state.status === 'ready';
  useEffect(() => {
    if (!commandPaletteOpen || !ready) return undefined;
    let current = true;
    actions
      .listNotesForPalette()
      .then(
        (notes) => {
          if (current) setPaletteNotes(notes);
        },
        (error: unknown) => {
          if (current) actions.reportError(error);
        },
      )
      .finally(() => {
        if (current) setPaletteNotesLoading(false);
      });
    return () => {
      current = false;
    };
  }, [actions, commandPaletteOpen, ready]);

  const paletteNotesRef = useRef(paletteNotes);
  useLayoutEffect(() => {
    paletteNotesRef.current = paletteNotes;
  });
  const closePalette = useCallback(() => {
    paletteOpenRef.current = false;
    setCommandPaletteOpen(false);
  }, []);
  const paletteActions = useMemo<CommandPaletteActions>(
    () => ({
      onNewNote: () => run(actions.createNote()),
      onMoveCurrentNote: () => selectedNoteCommand('move'),
      onDuplicateCurrentNote: () => selectedNoteCommand('duplicate'),
      onCopyCurrentNote: () => run(copyNoteText(stateRef.current, actions)),
      onDeleteCurrentNote: () => selectedNoteCommand('delete'),
      onToggleSidebar: () => actions.toggleSidebarPane(),
      onToggleNoteList: () => actions.toggleNoteListPane(),
      onOpenSettings: () => setDialog({ kind: 'settings' }),
      onBackToNoteList: () => run(actions.backToNoteList()),
      onGoToScope: (scope: NoteScope) => run(actions.selectScope(scope)),
      onGoToFolder: (folderId: Id) => {
        actions.revealFolderInSidebar(folderId);
        run(actions.selectScope({ kind: 'folder', folderId }));
      },
      onGoToNote: (noteId: Id) => {
        const note = paletteNotesRef.current?.find((n) => n.id === noteId);
        if (!note) return run(actions.selectNote(noteId));
        actions.revealFolderInSidebar(note.folderId);
        run(
          (async () => {
            await actions.selectScope({ kind: 'folder', folderId: note.folderId });
            await actions.selectNote(noteId);
          })(),
        );
      },
      onOpenNoteInNewWindow: () => selectedNoteCommand('window'),
      onArchiveCurrentNote: () => selectedNoteCommand('archive'),
      onExportCurrentNoteHtml: () => selectedNoteCommand('export'),
    }),
    [actions, run, selectedNoteCommand],
  );

  const onMoveFolder = useCallback(
    (folderId: Id, parentId: Id | null) => run(actions.moveFolder(folderId, parentId, 0)),
    [actions, run],
  );
  const onMoveNoteToFolder = useCallback(
    (noteId: Id, folderId: Id) => run(actions.moveNote(noteId, folderId)),
    [actions, run],
  );

  const onSearch = useCallback((v: string) => run(actions.setSearch(v)), [actions, run]);
  const onSelectScope = useCallback(
    (s: Parameters<VexaluneActions['selectScope']>[0]) => run(actions.selectScope(s)),
    [actions, run],
  );
  const onNewFolder = useCallback(
    (parentId: Id | null) => setDialog({ kind: 'new-folder', parentId }),
    [],
  );
  const onFolderMenu = useCallback(
    (id: Id, x: number, y: number) => setMenu({ type: 'folder', id, x, y }),
    [],
  );
  const onNoteMenu = useCallback(
    (id: Id, x: number, y: number) => setMenu({ type: 'note', id, x, y }),
    [],
  );
  const onOpenSettings = useCallback(() => setDialog({ kind: 'settings' }), []);
  const onSelectNote = useCallback((id: Id) => run(actions.selectNote(id)), [actions, run]);
  const onCreateNote = useCallback(() => run(actions.createNote()), [actions, run]);
  const onSort = useCallback(
    (s: Parameters<VexaluneActions['setSort']>[0]) => run(actions.setSort(s)),
    [actions, run],
  );
  const onSearchScope = useCallback(
    (s: Parameters<VexaluneActions['setSearchScope']>[0]) => run(actions.setSearchScope(s)),
    [actions, run],
  );
  const widths = state.paneWidths;
  const onSidebarWidth = useCallback(
    (w: number) => actions.setPaneWidths({ sidebar: w, list: stateRef.current.paneWidths.list }),
    [actions],
  );
  const onListWidth = useCallback(
    (w: number) => actions.setPaneWidths({ sidebar: stateRef.current.paneWidths.sidebar, list: w }),
    [actions],
  );

  const noteListCollapsed = state.noteListPaneCollapsed;
  const noteListToggle = noteListCollapsed ? (
    <NoteListToggle collapsed onToggle={actions.toggleNoteListPane} />
  ) : null;

  // A search keystroke renders the whole window twice; the editor (its toolbar
  // and document view) only when one of its own inputs changed.
  const current = state.currentNote;
  const { editorVersion, folders, saveStatus, saveError, focusTitleToken } = state;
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
          onEdit={(title, content) => actions.onEdit(current.id, title, content)}
          onRetry={() => run(actions.retrySave())}
          onReload={() => run(actions.reloadCurrentNote())}
          onAddImage={(input) => actions.addImageToCurrentNote(current.id, input)}
          onOpenMenu={(x, y) => setMenu({ type: 'note', id: current.id, x, y })}
          noteListToggle={
            noteListCollapsed ? (
              <NoteListToggle collapsed onToggle={actions.toggleNoteListPane} />
            ) : undefined
          }
        />
      ) : null,
    [
      current,
      editorVersion,
      folders,
      saveStatus,
      saveError,
      focusTitleToken,
      noteListCollapsed,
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

  const noteMenuItems = (noteId: Id): MenuItem[] => {
    const { archived, trashed } = noteFlags(noteId, state.summaries, state.currentNote);
    const items: MenuItem[] = [];
    if (isNativeRuntime())
      items.push({
        label: 'Open in new window',
        onClick: () => run(openNoteInNewWindow(noteId)),
      });
    items.push(
      { label: 'Duplicate', onClick: () => run(actions.duplicateNote(noteId)) },
      { label: 'Move to…', onClick: () => setDialog({ kind: 'move-note', id: noteId }) },
      {
        label: archived ? 'Unarchive' : 'Archive',
        onClick: () => run(actions.setArchived(noteId, !archived)),
      },
      {
        label: trashed ? 'Restore from Trash' : 'Move to Trash',
        danger: !trashed,
        onClick: () => run(actions.setTrashed(noteId, !trashed)),
      },
      {
        label: 'Export as HTML',
        separatorBefore: true,
        onClick: () => run(flows.exportNoteHtmlById(noteId)),
      },
    );
    return items;
  };

  const folderMenuItems = (folderId: Id): MenuItem[] => {
    const folder = state.folders.find((f) => f.id === folderId);
    const locked = folder ? folder.protectedRole !== null : false;
    return [
      {
        label: 'New subfolder',
        onClick: () => setDialog({ kind: 'new-folder', parentId: folderId }),
      },
      {
        label: 'Rename',
        disabled: locked,
        onClick: () => setDialog({ kind: 'rename-folder', id: folderId, name: folder?.name ?? '' }),
      },
      {
        label: 'Move to…',
        disabled: locked,
        onClick: () => setDialog({ kind: 'move-folder', id: folderId }),
      },
      {
        label: 'Delete',
        disabled: locked,
        danger: true,
        separatorBefore: true,
        onClick: () => run(actions.deleteFolder(folderId)),
      },
    ];
  };

  const closeDialog = () => setDialog(null);
  const renderDialog = (): ReactNode => {
    if (!dialog) return null;
    switch (dialog.kind) {
      case 'new-folder':
        return (
          <PromptDialog
            title="New folder"
            label={dialog.parentId ? 'Subfolder name' : 'Folder name'}
            confirmLabel="Create"
            onCancel={closeDialog}
            onConfirm={(name) => {
              closeDialog();
              run(actions.createFolder(name, dialog.parentId));
            }}
          />
        );
      case 'rename-folder':
        return (
          <PromptDialog
            title="Rename folder"
            label="Folder name"
            initialValue={dialog.name}
            onCancel={closeDialog}
            onConfirm={(name) => {
              closeDialog();
              run(actions.renameFolder(dialog.id, name));
            }}
          />
        );
      case 'move-folder':
        return (
          <MoveDialog
            title="Move folder to…"
            folders={state.folders}
            excludeFolderId={dialog.id}
            allowRoot
            onCancel={closeDialog}
            onConfirm={(parentId) => {
              closeDialog();
              run(actions.moveFolder(dialog.id, parentId, 0));
            }}
          />
        );
      case 'move-note':
        return (
          <MoveDialog
            title="Move note to…"
            folders={state.folders}
            onCancel={closeDialog}
            onConfirm={(folderId) => {
              closeDialog();
              if (folderId) run(actions.moveNote(dialog.id, folderId));
            }}
          />
        );
      case 'settings':
        return (
          <SettingsDialog
            initial={{ theme: state.theme, textSize: state.textSize }}
            onCancel={closeDialog}
            onConfirm={(values) => {
              closeDialog();
              actions.setAppearance(values);
            }}
            onExportLibrary={() => run(flows.exportLibraryJson())}
            onImportLibrary={() => run(flows.importLibraryJson())}
            onImportLegacy={() => run(flows.importLegacy())}
          />
        );
      case 'shortcuts':
        return <KeyboardShortcutsDialog onClose={closeDialog} />;
    }
  };

  const classes = ['app'];
  if (state.sidebarPaneCollapsed) classes.push('sidebar-collapsed');
  if (state.noteListPaneCollapsed) classes.push('note-list-collapsed');

  const selectedFlags = state.selectedNoteId
    ? noteFlags(state.selectedNoteId, state.summaries, state.currentNote)
    : { archived: false, trashed: false };

  return (
    <AttachmentProvider value={attachmentResolver}>
      <PointerDragProvider
        folders={state.folders}
        onMoveFolder={onMoveFolder}
        onMoveNoteToFolder={onMoveNoteToFolder}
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
            onSearch={onSearch}
            onSelectScope={onSelectScope}
            onToggle={actions.toggleFolder}
            onToggleSection={actions.toggleSidebarSection}
            onNewFolder={onNewFolder}
            onFolderMenu={onFolderMenu}
            onOpenSettings={onOpenSettings}
            onTogglePane={actions.toggleSidebarPane}
          />
          <PaneResizer
            className="sidebar-split"
            label="Folder sidebar width"
            value={widths.sidebar}
            min={SIDEBAR_WIDTH_BOUNDS.min}
            max={SIDEBAR_WIDTH_BOUNDS.max}
            onChange={onSidebarWidth}
          />
          <NoteList
            summaries={state.summaries}
            folders={state.folders}
            scope={state.scope}
            search={state.search}
            searchScope={state.searchScope}
            sort={state.sort}
            selectedNoteId={state.selectedNoteId}
            listPaneCollapsed={state.noteListPaneCollapsed}
            onSelect={onSelectNote}
            onCreate={onCreateNote}
            onSort={onSort}
            onSearchScope={onSearchScope}
            onNoteMenu={onNoteMenu}
            onToggleListPane={actions.toggleNoteListPane}
          />
          <PaneResizer
            className="list-split"
            label="Note list width"
            value={widths.list}
            min={LIST_WIDTH_BOUNDS.min}
            max={LIST_WIDTH_BOUNDS.max}
            onChange={onListWidth}
          />
          {editor ?? (
            <div className="pane editor" role="main">
              <header className="top toolbar">
                {noteListToggle}
                <span className="spacer" />
                <SyncStatusIndicator />
              </header>
              <div className="doc-scroll">
                <div className="empty">Select a note or create one</div>
              </div>
            </div>
          )}
          <WindowBanner banner={state.banner} onDismiss={actions.dismissBanner} />
          {menu ? (
            <ContextMenu
              x={menu.x}
              y={menu.y}
              items={menu.type === 'note' ? noteMenuItems(menu.id) : folderMenuItems(menu.id)}
              onClose={() => setMenu(null)}
            />
          ) : null}
          {renderDialog()}
          <CommandPalette
            open={commandPaletteOpen}
            mode={paletteMode}
            folders={state.folders}
            notes={paletteNotes}
            notesLoading={paletteNotesLoading}
            hasCurrentNote={state.selectedNoteId !== null}
            noteInTrash={selectedFlags.trashed}
            noteArchived={selectedFlags.archived}
            canOpenNoteInNewWindow={isNativeRuntime() && state.selectedNoteId !== null}
            onClose={closePalette}
            actions={paletteActions}
          />
        </div>
      </PointerDragProvider>
    </AttachmentProvider>
  );
}
