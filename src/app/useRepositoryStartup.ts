import { useEffect } from 'react';
import { createRepository } from '../storage';
import type { NotesRepository } from '../storage';
import { errorMessage } from './notices';

/**
 * Opens a window's repository on mount and hands it to `start`, which asks
 * `cancelled()` after each wait; a failure before unmount goes to `fail`.
 * `mountedRef` is held for the window's other hooks; `stop` runs on unmount.
 * The callbacks are kept stable by the caller: a new one opens the library again.
 */
export function useRepositoryStartup(
  mountedRef: { current: boolean },
  start: (repo: NotesRepository, cancelled: () => boolean) => Promise<void>,
  fail: (message: string) => void,
  stop?: () => void,
): void {
  useEffect(() => {
    mountedRef.current = true;
    let cancelled = false;
    (async () => {
      const r = createRepository();
      await r.initialize();
      if (cancelled) return;
      await start(r, () => cancelled);
    })().catch((error: unknown) => {
      if (!cancelled) fail(errorMessage(error));
    });
    return () => {
      cancelled = true;
      mountedRef.current = false;
      stop?.();
    };
  }, [mountedRef, start, fail, stop]);
}
