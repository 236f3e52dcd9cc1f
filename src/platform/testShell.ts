import { vi } from 'vitest';
import type { NativeFileDropEvent } from './nativeDragDrop';

type Reply = (command: string, args?: Record<string, unknown>) => unknown;

/** Installs a fake of the shell's script interface; `reply` answers invoke (a thrown value rejects). */
export function installFakeShell(reply: Reply = () => null) {
  const dropHandlers = new Set<(event: { payload: NativeFileDropEvent }) => void>();
  const shell = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => reply(command, args)),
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
  };
}

export function removeFakeShell(): void {
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
}
