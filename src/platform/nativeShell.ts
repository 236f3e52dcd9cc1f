/**
 * The script interface that the native shell injects into every web view
 * (`window.vexaluneShell`), and its internal IPC bridge
 * (`window.__VEXALUNE_IPC__`). Only the shape the interface uses is typed.
 */
export interface ShellEvent<T = unknown> {
  event: string;
  windowLabel: string;
  payload: T;
}

export type Unlisten = () => void;

export interface VexaluneShell {
  /** Resolves with the reply; rejects with a NativeError object or a plain text. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Unlisten;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(target: string, event: string, payload?: unknown): Promise<void>;
  window: {
    label: string;
    setTitle(title: string): Promise<void>;
    title(): Promise<string>;
    scaleFactor(): Promise<number>;
    onFileDrop(handler: (event: ShellEvent) => void): Unlisten;
  };
  openUrl(url: string): Promise<void>;
}

type ShellGlobals = {
  vexaluneShell?: VexaluneShell;
  __VEXALUNE_IPC__?: unknown;
};

function globals(): ShellGlobals | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as ShellGlobals);
}

/** True when either injected global is present. */
export function hasShellGlobals(): boolean {
  const g = globals();
  return g !== undefined && (g.vexaluneShell !== undefined || g.__VEXALUNE_IPC__ !== undefined);
}

/** The injected script interface; throws outside the native shell. */
export function nativeShell(): VexaluneShell {
  const shell = globals()?.vexaluneShell;
  if (!shell) throw new Error('The native shell is not available');
  return shell;
}
