import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import type { PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import type { Folder, Id } from '../../storage';
import { dropMove, dropTargetAt, passedDragThreshold } from './dragRules';
import type { DragItem, DropTarget } from './dragRules';
import { useLatestRef } from '../shared/useLatestRef';

export type { DragItem, DropTarget } from './dragRules';
export { DRAG_THRESHOLD_PX } from './dragRules';

export interface PointerDragMoveValue {
  /** The item being dragged, or null. */
  active: DragItem | null;
  /** The drop target under the pointer while a drag is active. */
  dropFolderId: DropTarget;
  /** Handlers for a row that can be dragged. */
  bindDraggable: (item: DragItem) => { onPointerDown: (event: ReactPointerEvent) => void };
}

export interface PointerDragProviderProps {
  folders: Folder[];
  /** Nothing can be moved: no press starts a drag. */
  disabled?: boolean;
  onMoveFolder: (folderId: Id, parentId: Id | null) => void;
  onMoveNoteToFolder: (noteId: Id, folderId: Id) => void;
  children?: ReactNode;
}

interface PendingPress {
  item: DragItem;
  x: number;
  y: number;
  pointerId: number;
}

/** The drop target as a small store, so that each row follows only its own state. */
class TargetStore {
  private value: DropTarget = null;
  private readonly listeners = new Set<() => void>();
  get = (): DropTarget => this.value;
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(value: DropTarget): void {
    if (value === this.value) return;
    this.value = value;
    for (const listener of [...this.listeners]) listener();
  }
}

/** What a drag source needs; changes only when a drag starts or ends. */
export interface PointerDragSource {
  active: DragItem | null;
  bindDraggable: PointerDragMoveValue['bindDraggable'];
}

const PointerDragContext = createContext<PointerDragMoveValue | null>(null);
const DragSourceContext = createContext<(PointerDragSource & { target: TargetStore }) | null>(null);

/** The drag state of the window, or null outside a `PointerDragProvider`. */
export function useOptionalPointerDragMove(): PointerDragMoveValue | null {
  return useContext(PointerDragContext);
}

/**
 * The active item and the row binding, without the target: a row that reads
 * only this does not render again as the pointer crosses other rows.
 */
export function useOptionalPointerDragSource(): PointerDragSource | null {
  return useContext(DragSourceContext);
}

const NO_STORE = () => () => undefined;

/** Whether a drag is active with this folder id (or "root") as its target. */
export function useIsDropTarget(target: Id | 'root'): boolean {
  const source = useContext(DragSourceContext);
  const store = source?.target;
  return useSyncExternalStore(
    store ? store.subscribe : NO_STORE,
    () => source?.active != null && store?.get() === target,
  );
}

/**
 * Moves notes and folders by dragging their rows, on pointer events alone so
 * it behaves the same in every web view. Targets are found by hit testing
 * the `data-drop-folder-id` attribute.
 */
export function PointerDragProvider({
  folders,
  disabled = false,
  onMoveFolder,
  onMoveNoteToFolder,
  children,
}: PointerDragProviderProps) {
  const latest = useLatestRef({ folders, disabled, onMoveFolder, onMoveNoteToFolder });
  const pending = useRef<PendingPress | null>(null);
  const [active, setActive] = useState<DragItem | null>(null);
  const [dropFolderId, setDropFolderIdState] = useState<DropTarget>(null);
  const targetStore = useMemo(() => new TargetStore(), []);
  const setDropFolderId = useCallback(
    (target: DropTarget) => {
      targetStore.set(target);
      setDropFolderIdState(target);
    },
    [targetStore],
  );

  // Ends the active drag, when there is one.
  const stopDrag = useRef<(() => void) | null>(null);

  // The active drag's listeners go on at its start, not after a render, so a
  // release right after the threshold still drops.
  const startDrag = useCallback(
    (item: DragItem, x: number, y: number) => {
      const listening = new AbortController();
      const finish = () => {
        stopDrag.current = null;
        listening.abort();
        pending.current = null;
        setActive(null);
        setDropFolderId(null);
      };
      const onMove = (event: PointerEvent) => {
        setDropFolderId(dropTargetAt(document, event.clientX, event.clientY));
      };
      const onEnd = (event: PointerEvent) => {
        const target = dropTargetAt(document, event.clientX, event.clientY);
        const move = dropMove(item, target, latest.current.folders);
        finish();
        if (move?.kind === 'note') latest.current.onMoveNoteToFolder(move.noteId, move.folderId);
        else if (move?.kind === 'folder') latest.current.onMoveFolder(move.folderId, move.parentId);
      };
      // Escape gives the drag up; the release that follows then moves nothing.
      const onKeyDown = (event: KeyboardEvent) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopImmediatePropagation();
        finish();
      };
      const { signal } = listening;
      window.addEventListener('pointermove', onMove, { signal });
      window.addEventListener('pointerup', onEnd, { signal });
      window.addEventListener('pointercancel', onEnd, { signal });
      window.addEventListener('keydown', onKeyDown, { capture: true, signal });
      stopDrag.current = finish;
      setActive(item);
      setDropFolderId(dropTargetAt(document, x, y));
    },
    [latest, setDropFolderId],
  );

  // The pending press: from a primary press to 6 px of travel or a release.
  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const press = pending.current;
      if (!press || event.pointerId !== press.pointerId || stopDrag.current) return;
      if (!passedDragThreshold(press.x, press.y, event.clientX, event.clientY)) return;
      pending.current = null;
      startDrag(press.item, event.clientX, event.clientY);
    };
    const onEnd = (event: PointerEvent) => {
      if (pending.current?.pointerId === event.pointerId) pending.current = null;
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onEnd);
    window.addEventListener('pointercancel', onEnd);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onEnd);
      window.removeEventListener('pointercancel', onEnd);
      stopDrag.current?.();
    };
  }, [startDrag]);

  const bindDraggable = useCallback(
    (item: DragItem) => ({
      onPointerDown: (event: ReactPointerEvent) => {
        if (event.button !== 0 || latest.current.disabled) return;
        pending.current = { item, x: event.clientX, y: event.clientY, pointerId: event.pointerId };
      },
    }),
    [latest],
  );

  const value = useMemo(
    () => ({ active, dropFolderId, bindDraggable }),
    [active, dropFolderId, bindDraggable],
  );
  const source = useMemo(
    () => ({ active, bindDraggable, target: targetStore }),
    [active, bindDraggable, targetStore],
  );
  return (
    <DragSourceContext.Provider value={source}>
      <PointerDragContext.Provider value={value}>{children}</PointerDragContext.Provider>
    </DragSourceContext.Provider>
  );
}
