import { useState } from 'react';
import { flushSync } from 'react-dom';
import { useLatestRef } from '../features/shared/useLatestRef';
import { createCloseCoordinator } from './closeCoordinator';
import { useShellListener } from './useShellListener';

const REQUEST_CLOSE_EVENT = 'vexalune:request-close';

/** Answers the shell's close requests for this window; true while saving before closing. */
export function useNativeCloseCoordinator(
  flushAll: () => Promise<void>,
  reportError: (error: unknown) => void,
): boolean {
  const [closing, setClosing] = useState(false);
  const latest = useLatestRef({ flushAll, reportError });

  useShellListener(
    (shell, counts) => {
      const coordinator = createCloseCoordinator({
        flushAll: () => latest.current.flushAll(),
        authorizeExit: () => shell.invoke('vx_finish_close').then(() => undefined),
        // The notice shows before the save starts.
        setSaving: (saving) => flushSync(() => setClosing(saving)),
        onError: (error) => latest.current.reportError(error),
      });
      const unlisten = shell.listen(REQUEST_CLOSE_EVENT, (event) => {
        if (!counts(event)) return;
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
        void coordinator.requestClose();
      });
      try {
        shell
          .invoke('vx_frontend_ready')
          .catch((error: unknown) => latest.current.reportError(error));
      } catch (error) {
        latest.current.reportError(error);
      }
      return unlisten;
    },
    (error) => latest.current.reportError(error),
  );

  return closing;
}
