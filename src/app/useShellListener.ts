import { useEffect } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import { nativeShell } from '../platform/nativeShell';
import type { ShellEvent, Unlisten, VexaluneShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';

/** Whether the component still listens and, given an event, the event is addressed to no window or to this one. */
export type EventFilter = (event?: ShellEvent) => boolean;

/**
 * In the shell, runs `listen` once mounted; the listener it returns is removed
 * at unmount. A shell that cannot be reached goes to `onSetupError`.
 */
export function useShellListener(
  listen: (shell: VexaluneShell, counts: EventFilter) => Unlisten,
  onSetupError: (error: unknown) => void = () => undefined,
): void {
  const latest = useLatestRef({ listen, onSetupError });

  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    let disposed = false;
    let unlisten: Unlisten | undefined;
    try {
      const shell = nativeShell();
      const label = shell.window.label;
      unlisten = latest.current.listen(
        shell,
        (event) => !disposed && !(event?.windowLabel && event.windowLabel !== label),
      );
    } catch (error) {
      latest.current.onSetupError(error);
    }
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [latest]);
}
