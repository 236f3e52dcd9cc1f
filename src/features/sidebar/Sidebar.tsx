import { memo, useEffect, useRef } from 'react';
import type { MouseEvent, ReactNode } from 'react';
import { FOCUS_SEARCH_EVENT } from './sidebarSearchFocus';
import { isNativeRuntime } from '../../platform/runtime';
import { useIsDropTarget, useOptionalPointerDragSource } from '../dnd/pointerDragMove';
import { childrenOf, INBOX_ROLE, scopesEqual } from '../../storage';
import type { Folder, Id, LibraryCounts, NoteScope } from '../../storage';
import {
  AllNotesIcon,
  ArchiveIcon,
  FolderIcon,
  InboxIcon,
  MacSidebarToggleIcon,
  PlusIcon,
  SettingsIcon,
  TrashIcon,
} from '../../styles/icons';
import { PaneToggle } from './PaneToggle';

export interface SidebarProps {
  folders: Folder[];
  counts: LibraryCounts | null;
  scope: NoteScope;
  expanded: Set<Id>;
  search: string;
  libraryCollapsed: boolean;
  foldersCollapsed: boolean;
  paneCollapsed: boolean;
  /** False while no folder can be made: the add buttons are off. */
  canCreateFolder?: boolean;
  onSearch: (value: string) => void;
  onSelectScope: (scope: NoteScope) => void;
  onToggle: (folderId: Id) => void;
  onToggleSection: (section: 'library' | 'folders') => void;
  onNewFolder: (parentId: Id | null) => void;
  onFolderMenu: (folderId: Id, x: number, y: number) => void;
  onOpenSettings: () => void;
  onTogglePane: () => void;
}

function Traffic() {
  if (isNativeRuntime()) return null;
  return (
    <span className="traffic" aria-hidden="true">
      <i />
      <i />
      <i />
    </span>
  );
}

function SidebarToggle({ collapsed, onToggle }: { collapsed: boolean; onToggle: () => void }) {
  return (
    <PaneToggle
      collapsed={collapsed}
      onToggle={onToggle}
      pane="sidebar"
      icon={<MacSidebarToggleIcon width={17} height={17} />}
    />
  );
}

function SettingsButton({ onOpen }: { onOpen: () => void }) {
  return (
    <button type="button" title="Settings" aria-label="Settings" onClick={onOpen}>
      <SettingsIcon width={16} height={16} />
    </button>
  );
}

function SectionToggle(props: { label: string; collapsed: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      className={`section-toggle${props.collapsed ? ' collapsed' : ''}`}
      aria-expanded={!props.collapsed}
      onClick={props.onToggle}
    >
      <span className="section-chevron" aria-hidden="true">
        ›
      </span>
      {props.label}
    </button>
  );
}

interface TreeProps {
  folders: Folder[];
  counts: LibraryCounts | null;
  scope: NoteScope;
  expanded: Set<Id>;
  onSelectScope: (scope: NoteScope) => void;
  onToggle: (folderId: Id) => void;
  onFolderMenu: (folderId: Id, x: number, y: number) => void;
  /** False while the Folders section is folded: no row then takes a drop. */
  dropTargets: boolean;
}

const MAX_DEPTH = 64;

function FolderRows({
  parentId,
  depth,
  tree,
}: {
  parentId: Id | null;
  depth: number;
  tree: TreeProps;
}): ReactNode {
  if (depth > MAX_DEPTH) return null;
  const children = childrenOf(tree.folders, parentId).filter(
    (f) => depth > 0 || f.protectedRole !== INBOX_ROLE,
  );
  return children.map((folder) => (
    <FolderRow key={folder.id} folder={folder} depth={depth} tree={tree} />
  ));
}

function FolderRow({ folder, depth, tree }: { folder: Folder; depth: number; tree: TreeProps }) {
  const hasChildren = tree.folders.some((f) => f.parentId === folder.id);
  const open = tree.expanded.has(folder.id);
  const on = tree.scope.kind === 'folder' && tree.scope.folderId === folder.id;
  const drag = useOptionalPointerDragSource();
  const dropTarget = useIsDropTarget(folder.id) && tree.dropTargets;
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    tree.onFolderMenu(folder.id, event.clientX, event.clientY);
  };
  return (
    <div>
      <button
        type="button"
        className={`row folder${on ? ' on' : ''}${dropTarget ? ' drop-target' : ''}`}
        style={{ ['--depth' as string]: depth }}
        data-drop-folder-id={tree.dropTargets ? folder.id : undefined}
        title={folder.name}
        {...drag?.bindDraggable({ kind: 'folder', id: folder.id })}
        onClick={() => tree.onSelectScope({ kind: 'folder', folderId: folder.id })}
        onContextMenu={onContextMenu}
      >
        {hasChildren ? (
          <span
            role="button"
            tabIndex={-1}
            className={`folder-chevron${open ? ' open' : ''}`}
            aria-label={open ? 'Collapse folder' : 'Expand folder'}
            aria-expanded={open}
            onClick={(event) => {
              event.stopPropagation();
              tree.onToggle(folder.id);
            }}
          >
            ›
          </span>
        ) : (
          <span className="folder-chevron spacer" aria-hidden="true" />
        )}
        <FolderIcon className="icon" />
        <span className="name">{folder.name}</span>
        <span className="count">{tree.counts?.byFolder[folder.id] ?? 0}</span>
      </button>
      {open && hasChildren ? (
        <FolderRows parentId={folder.id} depth={depth + 1} tree={tree} />
      ) : null}
    </div>
  );
}

type BuiltInScope = Exclude<NoteScope, { kind: 'folder' }>['kind'];

const SCOPE_ROWS: Record<BuiltInScope, { label: string; Icon: typeof AllNotesIcon }> = {
  all: { label: 'All Notes', Icon: AllNotesIcon },
  inbox: { label: 'Inbox', Icon: InboxIcon },
  archive: { label: 'Archive', Icon: ArchiveIcon },
  trash: { label: 'Trash', Icon: TrashIcon },
};

interface ScopeRowsProps {
  counts: LibraryCounts | null;
  scope: NoteScope;
  onSelectScope: (scope: NoteScope) => void;
}

function ScopeRow({ kind, counts, scope, onSelectScope }: ScopeRowsProps & { kind: BuiltInScope }) {
  const { label, Icon } = SCOPE_ROWS[kind];
  const rowScope: NoteScope = { kind };
  return (
    <button
      type="button"
      className={`row smart${scopesEqual(scope, rowScope) ? ' on' : ''}`}
      onClick={() => onSelectScope(rowScope)}
    >
      <Icon className="icon" />
      <span className="name">{label}</span>
      <span className="count">{counts?.[kind] ?? 0}</span>
    </button>
  );
}

/** The left pane: search, the built-in scopes and the folder tree. */
export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  const rootTarget = useIsDropTarget('root');
  const searchRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    const onFocusSearch = () => {
      const field = searchRef.current;
      if (!field) return;
      field.focus();
      field.select();
    };
    window.addEventListener(FOCUS_SEARCH_EVENT, onFocusSearch);
    return () => window.removeEventListener(FOCUS_SEARCH_EVENT, onFocusSearch);
  }, []);

  if (props.paneCollapsed) {
    return (
      <aside className="pane sidebar sidebar-rail" aria-label="Sidebar">
        <div className="top sidebar-toolbar sidebar-toolbar--collapsed">
          <Traffic />
          <SidebarToggle collapsed onToggle={props.onTogglePane} />
          <h1 className="visually-hidden">Vexalune</h1>
        </div>
        <div className="foot foot--rail">
          <SettingsButton onOpen={props.onOpenSettings} />
        </div>
      </aside>
    );
  }

  const inbox = props.folders.find((f) => f.protectedRole === INBOX_ROLE);
  const tree: TreeProps = { ...props, dropTargets: !props.foldersCollapsed };
  const rows: ScopeRowsProps = {
    counts: props.counts,
    scope: props.scope,
    onSelectScope: props.onSelectScope,
  };
  return (
    <aside className="pane sidebar" aria-label="Sidebar">
      <div className="top sidebar-toolbar">
        <Traffic />
        <SidebarToggle collapsed={false} onToggle={props.onTogglePane} />
        <h1 className="brand">Vexalune</h1>
      </div>
      <div className="searchbox">
        <input
          ref={searchRef}
          type="text"
          value={props.search}
          placeholder="Search notes"
          aria-label="Search notes"
          spellCheck={false}
          onChange={(e) => props.onSearch(e.target.value)}
        />
      </div>
      <nav className="scrolls">
        <SectionToggle
          label="Library"
          collapsed={props.libraryCollapsed}
          onToggle={() => props.onToggleSection('library')}
        />
        {props.libraryCollapsed ? null : (
          <div className="sidebar-section">
            <ScopeRow kind="all" {...rows} />
            {inbox ? (
              <>
                <ScopeRow kind="inbox" {...rows} />
                {/* Folders under the Inbox stay reachable beneath its row. */}
                <FolderRows parentId={inbox.id} depth={1} tree={tree} />
              </>
            ) : null}
            <ScopeRow kind="archive" {...rows} />
            <ScopeRow kind="trash" {...rows} />
          </div>
        )}
        <div className="section-head">
          <SectionToggle
            label="Folders"
            collapsed={props.foldersCollapsed}
            onToggle={() => props.onToggleSection('folders')}
          />
          <button
            type="button"
            className="section-add"
            title="New folder"
            aria-label="Add folder"
            disabled={props.canCreateFolder === false}
            onClick={() => props.onNewFolder(null)}
          >
            <PlusIcon width={14} height={14} />
          </button>
        </div>
        {props.foldersCollapsed ? null : (
          <div
            className={`sidebar-section folder-tree${rootTarget ? ' drop-target-root' : ''}`}
            data-drop-folder-id="root"
          >
            <FolderRows parentId={null} depth={0} tree={tree} />
          </div>
        )}
      </nav>
      <div className="foot">
        <SettingsButton onOpen={props.onOpenSettings} />
        <button
          type="button"
          style={{ marginLeft: 'auto' }}
          disabled={props.canCreateFolder === false}
          onClick={() => props.onNewFolder(null)}
        >
          <PlusIcon width={14} height={14} /> New folder
        </button>
      </div>
    </aside>
  );
});
