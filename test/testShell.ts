import { vi } from 'vitest';
import type { NativeFileDropEvent } from '../src/platform/nativeDragDrop';

type Reply = (command: string, args?: Record<string, unknown>) => unknown;

/** Installs a fake of the shell's script interface; `reply` answers invoke (a thrown value rejects). */
export function installFakeShell(reply: Reply = () => null) {
  const dropHandlers = new Set<(event: { payload: NativeFileDropEvent }) => void>();
  const listeners = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();
  const shell = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => reply(command, args)),
    listen: vi.fn(
      (event: string, handler: (event: { event: string; payload: unknown }) => void) => {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set);
        set.add(handler);
        return () => set.delete(handler);
      },
    ),
    openUrl: vi.fn(async () => undefined),
    window: {
      label: 'main',
      scaleFactor: vi.fn(async () => 1),
      onFileDrop: vi.fn((handler: (event: { payload: NativeFileDropEvent }) => void) => {
        dropHandlers.add(handler);
        return () => dropHandlers.delete(handler);
      }),
    },
  };
  (window as unknown as Record<string, unknown>).vexaluneShell = shell;
  return {
    shell,
    /** Delivers a file-drop event of the shell to every subscriber. */
    drop(payload: NativeFileDropEvent) {
      for (const handler of [...dropHandlers]) handler({ payload });
    },
    subscribers: () => dropHandlers.size,
    /** Delivers a shell event to this page's listeners of it. */
    emit(event: string, payload: unknown) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
    },
  };
}

export function removeFakeShell(): void {
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
}
