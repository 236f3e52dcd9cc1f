import { useEffect, useMemo, useRef, useState } from 'react';
import type { Folder, Id } from '../../storage';
import { ModalFrame } from './ModalFrame';
import { activeMoveTarget, filterMoveTargets, moveTargetRows, stepMoveTarget } from './moveTargets';
import { useLatestRef } from '../shared/useLatestRef';
import { PaletteKeys } from '../ui/PaletteKeys';

export interface MoveDialogProps {
  title: string;
  folders: Folder[];
  excludeFolderId?: Id;
  allowRoot?: boolean;
  onConfirm: (folderId: Id | null) => void;
  onCancel: () => void;
}

/** Chooses the destination folder of a note or a folder, by typing, keys or pointer. */
export function MoveDialog({
  title,
  folders,
  excludeFolderId,
  allowRoot,
  onConfirm,
  onCancel,
}: MoveDialogProps) {
  const [query, setQuery] = useState('');
  const [lastKey, setLastKey] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);

  const rows = useMemo(
    () => moveTargetRows(folders, { excludeFolderId, allowRoot }),
    [folders, excludeFolderId, allowRoot],
  );
  const filtered = useMemo(() => filterMoveTargets(rows, query), [rows, query]);
  const active = activeMoveTarget(filtered, lastKey);
  const activeIndex = active ? filtered.indexOf(active) : -1;

  const latest = useLatestRef({ filtered, active, onConfirm });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { filtered: list, active: current, onConfirm: confirm } = latest.current;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const next = stepMoveTarget(list, current, event.key === 'ArrowDown' ? 1 : -1);
        if (next) setLastKey(next.key);
      } else if (event.key === 'Enter' && current) {
        event.preventDefault();
        confirm(current.folderId);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [latest]);

  useEffect(() => {
    if (activeIndex < 0) return;
    const row = listRef.current?.querySelector<HTMLElement>(`#move-row-${activeIndex}`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [activeIndex]);

  return (
    <ModalFrame
      backdropClassName="command-palette-backdrop"
      className="command-palette"
      label={title}
      onClose={onCancel}
      initialFocusRef={inputRef}
    >
      <input
        ref={inputRef}
        className="command-palette-input"
        type="text"
        placeholder="Search folders…"
        aria-label={title}
        autoComplete="off"
        value={query}
        aria-activedescendant={activeIndex >= 0 ? `move-row-${activeIndex}` : undefined}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="command-palette-list" ref={listRef}>
        {filtered.length === 0 ? (
          <div className="command-palette-empty">No matching folders</div>
        ) : (
          filtered.map((row, index) => (
            <button
              key={row.key}
              id={`move-row-${index}`}
              type="button"
              data-move-key={row.key}
              className={`command-palette-row${active?.key === row.key ? ' active' : ''}`}
              style={row.depth > 0 ? { paddingLeft: 10 + 16 * row.depth } : undefined}
              disabled={row.disabled}
              title={row.path || row.label}
              onMouseEnter={() => !row.disabled && setLastKey(row.key)}
              onClick={() => !row.disabled && onConfirm(row.folderId)}
            >
              <span className="label">{row.label}</span>
              {row.path.includes('/') ? <span className="hint">{row.path}</span> : null}
            </button>
          ))
        )}
      </div>
      <PaletteKeys act="move" />
    </ModalFrame>
  );
}
