import { Fragment, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Folder, NoteSummary } from '../../storage';
import { useModalDialog } from '../dialogs/modalDialog';
import { buildPaletteRows, paletteRowTypeHint, rankAndCapPaletteRows } from './commandPaletteLogic';
import type {
  CommandPaletteActions,
  PaletteCommand,
  PaletteMode,
  PaletteRow,
} from './commandPaletteLogic';
import { useLatestRef } from '../shared/useLatestRef';
import { PaletteKeys } from './PaletteKeys';

export interface CommandPaletteProps {
  open: boolean;
  mode: PaletteMode;
  folders: Folder[];
  notes: NoteSummary[] | null;
  notesLoading: boolean;
  /** The window's commands, labelled for its state. */
  commands: readonly PaletteCommand[];
  onClose: () => void;
  actions: CommandPaletteActions;
}

const DIALOG_NAMES: Record<PaletteMode, string> = {
  general: 'Command palette',
  notes: 'Go to note',
  folders: 'Go to folder',
};

const PLACEHOLDERS: Record<PaletteMode, string> = {
  general: 'Type a command or search…',
  notes: 'Search notes…',
  folders: 'Search folders…',
};

const rowElementId = (row: PaletteRow) => `palette-row-${row.id}`;

/** The keyboard-driven list of commands, scopes, folders and notes of a library window. */
export function CommandPalette(props: CommandPaletteProps) {
  if (!props.open) return null;
  return <OpenPalette {...props} />;
}

function OpenPalette(props: CommandPaletteProps) {
  const { mode, onClose } = props;
  const [query, setQuery] = useState('');
  const [activeIndex, setActiveIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const { dialogRef, onBackdropMouseDown, stopPropagation } = useModalDialog({
    onClose,
    initialFocusRef: inputRef,
  });

  // Opening and every change of mode start afresh, the field focused.
  const [shownMode, setShownMode] = useState(mode);
  if (shownMode !== mode) {
    setShownMode(mode);
    setQuery('');
    setActiveIndex(0);
  }
  useLayoutEffect(() => {
    // At once, so that keys typed right after the shortcut land in the field;
    // the timer again once the opening has settled.
    inputRef.current?.focus();
    const timer = setTimeout(() => inputRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [mode]);

  const rows = useMemo(
    () =>
      buildPaletteRows({
        mode,
        folders: props.folders,
        notes: props.notes,
        commands: props.commands,
        actions: props.actions,
        onClose,
      }),
    [mode, props.folders, props.notes, props.commands, props.actions, onClose],
  );
  const ranked = useMemo(() => rankAndCapPaletteRows(rows, query), [rows, query]);

  // A new result keeps the active position, cut to the last row.
  const [clampedFor, setClampedFor] = useState({ length: ranked.length, query });
  if (clampedFor.length !== ranked.length || clampedFor.query !== query) {
    setClampedFor({ length: ranked.length, query });
    setActiveIndex((i) => Math.min(i, Math.max(0, ranked.length - 1)));
  }

  const latest = useLatestRef({ ranked, activeIndex });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { ranked: list, activeIndex: index } = latest.current;
      switch (event.key) {
        case 'ArrowDown':
          event.preventDefault();
          setActiveIndex(list.length === 0 ? 0 : (index + 1) % list.length);
          return;
        case 'ArrowUp':
          event.preventDefault();
          setActiveIndex(list.length === 0 ? 0 : (index - 1 + list.length) % list.length);
          return;
        case 'Enter':
          event.preventDefault();
          list[index]?.run();
          return;
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [latest]);

  const active = ranked[activeIndex];
  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(
      `[data-palette-index="${activeIndex}"]`,
    );
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [activeIndex]);

  const loadingFirst = props.notesLoading && mode !== 'folders' && props.notes === null;
  let body;
  if (loadingFirst) body = <div className="command-palette-empty">Loading notes…</div>;
  else if (ranked.length === 0 && !props.notesLoading)
    body = <div className="command-palette-empty">No matching commands</div>;
  else
    body = ranked.map((row, index) => (
      <Fragment key={row.id}>
        {index === 0 || ranked[index - 1]!.group !== row.group ? (
          <div className="command-palette-group">{row.group}</div>
        ) : null}
        <button
          type="button"
          id={rowElementId(row)}
          data-palette-index={index}
          className={`command-palette-row${index === activeIndex ? ' active' : ''}`}
          onMouseMove={() => {
            if (latest.current.activeIndex !== index) setActiveIndex(index);
          }}
          onClick={() => row.run()}
        >
          <span className="label">{row.label}</span>
          <span className="hint">{paletteRowTypeHint(row)}</span>
        </button>
      </Fragment>
    ));

  return (
    <div className="command-palette-backdrop" role="presentation" onMouseDown={onBackdropMouseDown}>
      <div
        className="command-palette"
        role="dialog"
        aria-modal="true"
        aria-label={DIALOG_NAMES[mode]}
        ref={dialogRef}
        onMouseDown={stopPropagation}
      >
        <input
          ref={inputRef}
          className="command-palette-input"
          type="text"
          placeholder={PLACEHOLDERS[mode]}
          aria-label={DIALOG_NAMES[mode]}
          autoComplete="off"
          spellCheck={false}
          value={query}
          aria-activedescendant={active ? rowElementId(active) : undefined}
          onChange={(e) => setQuery(e.target.value)}
        />
        <div className="command-palette-list" ref={listRef}>
          {body}
        </div>
        <PaletteKeys act="run" />
      </div>
    </div>
  );
}
