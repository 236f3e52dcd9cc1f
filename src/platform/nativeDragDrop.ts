import { nativeShell, type ShellEvent, type Unlisten } from './nativeShell';

export interface Point {
  x: number;
  y: number;
}

/** One file-drop event of the shell; `position` is in the view's pixels. */
export interface NativeFileDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave' | string;
  paths?: string[];
  position?: Point;
}

/** The path trimmed; a file:// URL becomes its decoded path (host dropped). */
export function normalizeDroppedPath(path: string): string {
  const trimmed = path.trim();
  if (!trimmed.toLowerCase().startsWith('file://')) return trimmed;
  try {
    return decodeURIComponent(new URL(trimmed).pathname);
  } catch {
    return trimmed;
  }
}

/**
 * Where a drop reported by the shell lands in the page: the raw point when
 * it lies over the editor, else the point divided by the scale factor when
 * that does, else the raw point.
 */
export function resolveNativeDragClientPoint(
  position: Point,
  scaleFactor: number,
  isOverEditor: (x: number, y: number) => boolean,
): Point {
  const raw = { x: position.x, y: position.y };
  if (isOverEditor(raw.x, raw.y)) return raw;
  if (scaleFactor > 0) {
    const logical = { x: position.x / scaleFactor, y: position.y / scaleFactor };
    if (isOverEditor(logical.x, logical.y)) return logical;
  }
  return raw;
}

/** Subscribes to the shell's file-drop events of this window. */
export function onNativeFileDrop(handler: (event: NativeFileDropEvent) => void): Unlisten {
  return nativeShell().window.onFileDrop((event: ShellEvent) =>
    handler((event.payload ?? {}) as NativeFileDropEvent),
  );
}

/** The window's scale factor as the shell reports it. */
export function windowScaleFactor(): Promise<number> {
  return nativeShell().window.scaleFactor();
}
