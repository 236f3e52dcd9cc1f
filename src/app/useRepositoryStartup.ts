import { useEffect } from 'react';
import { createRepository } from '../storage';
import type { NotesRepository } from '../storage';
import { errorMessage } from './notices';

/** A new repository for this page, initialized. */
export async function openRepository(): Promise<NotesRepository> {
  const r = createRepository();
  await r.initialize();
  return r;
}

/**
 * Opens a window's library on mount through `open` (`openRepository`, or
 * the window's own first reads with it) and hands what it gives to `start`,
 * which asks `cancelled()` after each wait; a failure before unmount goes to
 * `fail`. `mountedRef` is held for the window's other hooks; `stop` runs on
 * unmount. The callbacks are kept stable by the caller: a new one opens the
 * library again.
 */
export function useRepositoryStartup<T>(
  mountedRef: { current: boolean },
  open: () => Promise<T>,
  start: (opened: T, cancelled: () => boolean) => Promise<void>,
  fail: (message: string) => void,
  stop?: () => void,
): void {
  useEffect(() => {
    mountedRef.current = true;
    let cancelled = false;
    (async () => {
      const opened = await open();
      if (cancelled) return;
      await start(opened, () => cancelled);
    })().catch((error: unknown) => {
      if (!cancelled) fail(errorMessage(error));
    });
    return () => {
      cancelled = true;
      mountedRef.current = false;
      stop?.();
    };
  }, [mountedRef, open, start, fail, stop]);
}
