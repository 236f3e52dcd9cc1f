import { useEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { useLatestRef } from '../features/shared/useLatestRef';
import { nativeShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';
import { createCloseCoordinator } from './closeCoordinator';

const REQUEST_CLOSE_EVENT = 'vexalune:request-close';

/** Answers the shell's close requests for this window; true while saving before closing. */
export function useNativeCloseCoordinator(
  flushAll: () => Promise<void>,
  reportError: (error: unknown) => void,
): boolean {
  const [closing, setClosing] = useState(false);
  const latest = useLatestRef({ flushAll, reportError });

  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    let disposed = false;
    let unlisten: (() => void) | undefined;
    try {
      const shell = nativeShell();
      const coordinator = createCloseCoordinator({
        flushAll: () => latest.current.flushAll(),
        authorizeExit: () => shell.invoke('vx_finish_close').then(() => undefined),
        // The notice shows before the save starts.
        setSaving: (saving) => flushSync(() => setClosing(saving)),
        onError: (error) => latest.current.reportError(error),
      });
      const label = shell.window.label;
      unlisten = shell.listen(REQUEST_CLOSE_EVENT, (event) => {
        if (disposed || (event.windowLabel && event.windowLabel !== label)) return;
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
        void coordinator.requestClose();
      });
      shell
        .invoke('vx_frontend_ready')
        .catch((error: unknown) => latest.current.reportError(error));
    } catch (error) {
      latest.current.reportError(error);
    }
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [latest]);

  return closing;
}
