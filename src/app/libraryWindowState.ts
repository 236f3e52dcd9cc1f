import { ancestorIds, placeOneRow, relistOneNote } from '../storage';
import type {
  Folder,
  Id,
  LibraryCounts,
  Note,
  NoteQuery,
  NoteScope,
  NoteSort,
  NoteSummary,
  SearchScope,
  TextSize,
  ThemeMode,
} from '../storage';
import type { IncomingVersion } from '../features/editor';
import type { PaneWidths } from './appLayout';
import { DEFAULT_PANES } from './appLayout';
import { DEFAULT_TEXT_SIZE, DEFAULT_THEME } from './appearance';
import { DEFAULT_SORT } from './noteSelection';
import type { Banner } from './notices';
import { applyOpenNote, initialOpenNote } from './openNoteState';
import type { OpenNoteAction, OpenNoteState } from './openNoteState';
import type { SaveStatus } from './saveScheduler';

/** What the note list shows: the query, its answer and the selected note. */
export interface ListQuery {
  scope: NoteScope;
  search: string;
  searchScope: SearchScope;
  sort: NoteSort;
  selectedNoteId: Id | null;
}

/** How a library window is laid out and shown; remembered in the preferences. */
export interface ViewPreferences {
  expandedFolderIds: Set<Id>;
  paneWidths: PaneWidths;
  theme: ThemeMode;
  textSize: TextSize;
  sidebarLibraryCollapsed: boolean;
  sidebarFoldersCollapsed: boolean;
  sidebarPaneCollapsed: boolean;
  noteListPaneCollapsed: boolean;
}

/** What a library window shows: its list, its open note, its view and its notice. */
export interface LibraryWindowState extends ListQuery, ViewPreferences {
  status: 'loading' | 'ready' | 'error';
  initError: string | null;
  /** Why the library cannot be written; null when edits can be saved. */
  readOnlyReason: string | null;
  folders: Folder[];
  counts: LibraryCounts | null;
  summaries: NoteSummary[];
  /** The scope and search the summaries answer: a new one is a new list, shown from its top. */
  listedFor: string;
  currentNote: Note | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  banner: Banner | null;
  focusTitleToken: number;
  editorVersion: number;
  /** A newer stored version of the open note for its editor to take in. */
  incoming: IncomingVersion | null;
}

/** What happens in a library window; `applyLibraryWindow` gives the state after it. */
export type LibraryWindowAction =
  | { type: 'viewRestored'; view: ViewPreferences }
  | {
      type: 'started';
      readOnlyReason: string | null;
      folders: Folder[];
      counts: LibraryCounts;
      summaries: NoteSummary[];
      selectedNoteId: Id | null;
    }
  | { type: 'failed'; initError: string }
  | { type: 'queryChanged'; changes: Partial<ListQuery> }
  | { type: 'structureRead'; folders: Folder[]; counts: LibraryCounts }
  | { type: 'listed'; summaries: NoteSummary[] }
  /** The row a save answered, placed by the current sort; null drops it. */
  | { type: 'rowPlaced'; noteId: Id; row: NoteSummary | null }
  /** One stored note placed as the current query lists it; null: it is gone. */
  | { type: 'noteRelisted'; noteId: Id; note: Note | null }
  | { type: 'note'; action: OpenNoteAction }
  | { type: 'titleFocusAsked'; token: number }
  | { type: 'bannerShown'; banner: Banner | null }
  | { type: 'folderToggled'; folderId: Id }
  | { type: 'folderExpanded'; folderId: Id }
  /** The folder's ancestors and the Folders section opened. */
  | { type: 'folderRevealed'; folderId: Id }
  | { type: 'paneWidthsSet'; widths: PaneWidths }
  | { type: 'appearanceSet'; theme: ThemeMode; textSize: TextSize }
  | { type: 'sidebarSectionToggled'; section: 'library' | 'folders' }
  | { type: 'sidebarPaneToggled' }
  | { type: 'noteListPaneToggled' };

export function initialViewPreferences(): ViewPreferences {
  return {
    expandedFolderIds: new Set(),
    paneWidths: { ...DEFAULT_PANES },
    theme: DEFAULT_THEME,
    textSize: DEFAULT_TEXT_SIZE,
    sidebarLibraryCollapsed: false,
    sidebarFoldersCollapsed: false,
    sidebarPaneCollapsed: false,
    noteListPaneCollapsed: false,
  };
}

export function initialLibraryWindowState(): LibraryWindowState {
  const open = initialOpenNote();
  return {
    status: 'loading',
    initError: null,
    readOnlyReason: null,
    scope: { kind: 'all' },
    search: '',
    searchScope: 'current',
    sort: { ...DEFAULT_SORT },
    selectedNoteId: null,
    folders: [],
    counts: null,
    summaries: [],
    listedFor: '',
    currentNote: open.note,
    saveStatus: open.saveStatus,
    saveError: open.saveError,
    editorVersion: open.editorVersion,
    incoming: open.incoming,
    ...initialViewPreferences(),
    banner: null,
    focusTitleToken: 0,
  };
}

/** The part of a query that makes a new list rather than a refreshed one. */
export function listIdentity(q: Pick<ListQuery, 'scope' | 'search' | 'searchScope'>): string {
  return JSON.stringify([q.scope, q.search, q.search === '' ? null : q.searchScope]);
}

/** The query the store is asked for the list the state shows. */
export function currentQuery(q: ListQuery): NoteQuery {
  const asked: NoteQuery = { scope: q.scope, searchScope: q.searchScope, sort: q.sort };
  if (q.search !== '') asked.search = q.search;
  return asked;
}

function withOpenNote(s: LibraryWindowState, action: OpenNoteAction): LibraryWindowState {
  const open: OpenNoteState = {
    note: s.currentNote,
    saveStatus: s.saveStatus,
    saveError: s.saveError,
    editorVersion: s.editorVersion,
    incoming: s.incoming,
  };
  const next = applyOpenNote(open, action);
  if (next === open) return s;
  return {
    ...s,
    currentNote: next.note,
    saveStatus: next.saveStatus,
    saveError: next.saveError,
    editorVersion: next.editorVersion,
    incoming: next.incoming,
  };
}

function toggled(ids: Set<Id>, id: Id): Set<Id> {
  const next = new Set(ids);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/**
 * The library window's state after one action: pure, the same object when
 * nothing changed.
 */
export function applyLibraryWindow(
  s: LibraryWindowState,
  action: LibraryWindowAction,
): LibraryWindowState {
  switch (action.type) {
    case 'viewRestored':
      return { ...s, ...action.view };
    case 'started':
      return {
        ...s,
        status: 'ready',
        initError: null,
        readOnlyReason: action.readOnlyReason,
        folders: action.folders,
        counts: action.counts,
        summaries: action.summaries,
        listedFor: listIdentity(s),
        selectedNoteId: action.selectedNoteId,
      };
    case 'failed':
      return { ...s, status: 'error', initError: action.initError, readOnlyReason: null };
    case 'queryChanged':
      return { ...s, ...action.changes };
    case 'structureRead':
      return { ...s, folders: action.folders, counts: action.counts };
    case 'listed':
      return { ...s, summaries: action.summaries, listedFor: listIdentity(s) };
    case 'rowPlaced':
      return { ...s, summaries: placeOneRow(s.summaries, action.noteId, action.row, s.sort) };
    case 'noteRelisted':
      return {
        ...s,
        summaries: relistOneNote(
          s.summaries,
          action.noteId,
          action.note,
          s.folders,
          currentQuery(s),
        ),
      };
    case 'note':
      return withOpenNote(s, action.action);
    case 'titleFocusAsked':
      return s.focusTitleToken === action.token ? s : { ...s, focusTitleToken: action.token };
    case 'bannerShown':
      return { ...s, banner: action.banner };
    case 'folderToggled':
      return { ...s, expandedFolderIds: toggled(s.expandedFolderIds, action.folderId) };
    case 'folderExpanded':
      return { ...s, expandedFolderIds: new Set(s.expandedFolderIds).add(action.folderId) };
    case 'folderRevealed': {
      const expanded = new Set(s.expandedFolderIds);
      for (const id of ancestorIds(s.folders, action.folderId)) expanded.add(id);
      return { ...s, expandedFolderIds: expanded, sidebarFoldersCollapsed: false };
    }
    case 'paneWidthsSet':
      return { ...s, paneWidths: { sidebar: action.widths.sidebar, list: action.widths.list } };
    case 'appearanceSet':
      return { ...s, theme: action.theme, textSize: action.textSize };
    case 'sidebarSectionToggled':
      return action.section === 'library'
        ? { ...s, sidebarLibraryCollapsed: !s.sidebarLibraryCollapsed }
        : { ...s, sidebarFoldersCollapsed: !s.sidebarFoldersCollapsed };
    case 'sidebarPaneToggled':
      return { ...s, sidebarPaneCollapsed: !s.sidebarPaneCollapsed };
    case 'noteListPaneToggled':
      return { ...s, noteListPaneCollapsed: !s.noteListPaneCollapsed };
  }
}
