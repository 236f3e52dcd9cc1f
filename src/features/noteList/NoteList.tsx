import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { MouseEvent } from 'react';
import { flushSync } from 'react-dom';
import { folderPath } from '../../storage';
import type { Folder, Id, NoteScope, NoteSort, NoteSummary, SearchScope } from '../../storage';
import { PlusIcon, SortIcon } from '../../styles/icons';
import { ContextMenu } from '../dialogs/ContextMenu';
import { useOptionalPointerDragSource } from '../dnd/pointerDragMove';
import type { PointerDragSource } from '../dnd/pointerDragMove';
import { formatShortDate } from './format';
import { NoteListToggle } from './NoteListToggle';
import { scopeTitle, visibleRowRange } from './listWindow';
import { SORT_OPTIONS, sortLabel, sortsEqual } from './sortLabels';

export interface NoteListProps {
  summaries: NoteSummary[];
  folders: Folder[];
  scope: NoteScope;
  search: string;
  searchScope: SearchScope;
  sort: NoteSort;
  selectedNoteId: Id | null;
  /** Changes with the scope or search the summaries answer: the list then starts at its top. */
  listedFor?: string;
  onSelect: (id: Id) => void;
  onCreate: () => void;
  /** False while no note can be made: the add button is off. */
  canCreate?: boolean;
  onSort: (sort: NoteSort) => void;
  onSearchScope: (scope: SearchScope) => void;
  onNoteMenu: (noteId: Id, x: number, y: number) => void;
  listPaneCollapsed?: boolean;
  onToggleListPane?: () => void;
}

const SEARCH_SCOPES: readonly [SearchScope, string][] = [
  ['current', 'This view'],
  ['all', 'All notes'],
];

// Until a row has been measured; every row has the same height.
const FALLBACK_ROW_HEIGHT = 92;

interface RowProps {
  note: NoteSummary;
  on: boolean;
  dragging: boolean;
  path: string;
  bindDraggable: PointerDragSource['bindDraggable'] | undefined;
  onSelect: (id: Id) => void;
  onNoteMenu: (noteId: Id, x: number, y: number) => void;
}

function sameRows(
  a: { top: number; height: number },
  b: { top: number; height: number },
  rowHeight: number,
): boolean {
  return a.height === b.height && Math.floor(a.top / rowHeight) === Math.floor(b.top / rowHeight);
}

const NoteRow = memo(function NoteRow(props: RowProps) {
  const { note, on, dragging, path, bindDraggable, onSelect, onNoteMenu } = props;
  const name = note.title === '' ? 'Untitled' : note.title;
  return (
    <button
      type="button"
      className={`row note${on ? ' on' : ''}${dragging ? ' dragging' : ''}`}
      {...bindDraggable?.({ kind: 'note', id: note.id })}
      data-note-id={note.id}
      aria-current={on ? 'true' : undefined}
      onClick={() => onSelect(note.id)}
      onContextMenu={(event: MouseEvent) => {
        event.preventDefault();
        onNoteMenu(note.id, event.clientX, event.clientY);
      }}
    >
      <span className="line">
        <span className="name" title={name}>
          {name}
        </span>
        <span className="date">{formatShortDate(note.updatedAt)}</span>
      </span>
      <span className="preview">{note.preview === '' ? 'Empty note' : note.preview}</span>
      <span className="meta" title={path || 'Notes'}>
        {path || 'Notes'}
      </span>
    </button>
  );
});

/** The middle pane: the listed notes, rendered only around the visible part. */
export const NoteList = memo(function NoteList(props: NoteListProps) {
  const { summaries, folders, selectedNoteId, onSelect, onNoteMenu } = props;
  const drag = useOptionalPointerDragSource();
  const draggedNoteId = drag?.active?.kind === 'note' ? drag.active.id : null;
  const [sortMenu, setSortMenu] = useState<{ x: number; y: number } | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 800 });
  const [rowHeight, setRowHeight] = useState(FALLBACK_ROW_HEIGHT);
  const rowHeightRef = useRef(rowHeight);
  rowHeightRef.current = rowHeight;
  const [scale, setScale] = useState(() => document.documentElement.getAttribute('data-text-size'));

  const pathOf = useMemo(() => {
    const cache = new Map<Id, string>();
    return (id: Id) => {
      let path = cache.get(id);
      if (path === undefined) {
        path = folderPath(folders, id);
        cache.set(id, path);
      }
      return path;
    };
  }, [folders]);

  // Rows in view change only every row height: a scroll that keeps them
  // renders nothing. The rows are rendered before the scrolled frame is
  // painted: left to a later task, a fast drag of the scroll bar would show
  // an empty list until it stops.
  const follow = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    const next = { top: el.scrollTop, height: el.clientHeight };
    setViewport((old) => (sameRows(old, next, rowHeightRef.current) ? old : next));
  }, []);
  const onScroll = useCallback(() => flushSync(follow), [follow]);

  // A new scope or search starts at its first row, not at the old list's offset.
  const listedFor = props.listedFor;
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || el.scrollTop === 0) return;
    el.scrollTop = 0;
    setViewport({ top: 0, height: el.clientHeight });
  }, [listedFor]);

  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return undefined;
    follow();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(follow);
    observer.observe(el);
    return () => observer.disconnect();
  }, [follow]);

  // Rows have one height (fixed preview lines); measure it from a rendered row.
  useLayoutEffect(() => {
    const row = scrollRef.current?.querySelector<HTMLElement>('.row.note');
    if (!row) return;
    const style = getComputedStyle(row);
    const height = row.offsetHeight + (parseFloat(style.marginBottom) || 0);
    if (height > 0 && Math.abs(height - rowHeight) > 0.5) setRowHeight(height);
  }, [rowHeight, summaries, props.search, scale]);

  // A new text size changes the row height: measure again.
  useEffect(() => {
    const root = document.documentElement;
    const observer = new MutationObserver(() => setScale(root.getAttribute('data-text-size')));
    observer.observe(root, { attributes: true, attributeFilter: ['data-text-size'] });
    return () => observer.disconnect();
  }, []);

  const { start, end } = visibleRowRange(
    viewport.top,
    viewport.height,
    rowHeight,
    summaries.length,
  );
  const shown = summaries.slice(start, end);
  const title = scopeTitle(
    props.search,
    props.scope,
    (id) => folders.find((f) => f.id === id)?.name,
  );

  return (
    <section className="pane list" aria-label="Note list">
      <header className="top">
        {props.onToggleListPane ? (
          <NoteListToggle
            collapsed={props.listPaneCollapsed ?? false}
            onToggle={props.onToggleListPane}
          />
        ) : null}
        <span className="list-title" title={title}>
          {title}
        </span>
        <button
          type="button"
          className="tool sort-tool"
          title="Sort notes"
          aria-haspopup="menu"
          onClick={(event) => setSortMenu({ x: event.clientX, y: event.clientY })}
        >
          <SortIcon />
          <span className="sort-tool-label">{sortLabel(props.sort)}</span>
        </button>
        <button
          type="button"
          className="tool"
          title="New note"
          aria-label="New note"
          disabled={props.canCreate === false}
          onClick={props.onCreate}
        >
          <PlusIcon />
        </button>
      </header>
      {props.search !== '' ? (
        <div className="search-scope">
          <span>Search in:</span>
          {SEARCH_SCOPES.map(([scope, label]) => (
            <button
              key={scope}
              type="button"
              className={props.searchScope === scope ? 'on' : undefined}
              onClick={() => props.onSearchScope(scope)}
            >
              {label}
            </button>
          ))}
        </div>
      ) : null}
      <div className="scrolls" ref={scrollRef} onScroll={onScroll}>
        {summaries.length === 0 ? (
          <div className="empty">
            {props.search !== '' ? 'No notes match your search' : 'No notes here yet'}
          </div>
        ) : (
          <div
            className="note-rows"
            style={{ height: summaries.length * rowHeight, position: 'relative' }}
          >
            <div style={{ position: 'absolute', top: start * rowHeight, left: 0, right: 0 }}>
              {/* Keyed by place, not by note: a scroll fills the same row
                  elements with other notes instead of making new ones, so a
                  long scroll leaves no trail of discarded rows. */}
              {shown.map((note, place) => (
                <NoteRow
                  key={place}
                  note={note}
                  on={note.id === selectedNoteId}
                  dragging={note.id === draggedNoteId}
                  path={pathOf(note.folderId)}
                  bindDraggable={drag?.bindDraggable}
                  onSelect={onSelect}
                  onNoteMenu={onNoteMenu}
                />
              ))}
            </div>
          </div>
        )}
      </div>
      {sortMenu ? (
        <ContextMenu
          x={sortMenu.x}
          y={sortMenu.y}
          onClose={() => setSortMenu(null)}
          items={SORT_OPTIONS.map((option) => ({
            label: (sortsEqual(option.value, props.sort) ? '\u2713 ' : '') + option.label,
            onClick: () => props.onSort(option.value),
          }))}
        />
      ) : null}
    </section>
  );
});
