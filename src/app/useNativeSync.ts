import { useEffect } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import { nativeShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';

const LIBRARY_CHANGED_EVENT = 'vexalune:library-changed';

/** Reloads the library whenever sync stored changes from another device. */
export function useNativeSync(
  onLibraryChanged: () => Promise<void>,
  reportError: (error: unknown) => void,
): void {
  const latest = useLatestRef({ onLibraryChanged, reportError });

  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    let gone = false;
    let unlisten: (() => void) | undefined;
    try {
      unlisten = nativeShell().listen(LIBRARY_CHANGED_EVENT, () => {
        if (gone) return;
        latest.current
          .onLibraryChanged()
          .catch((error: unknown) => latest.current.reportError(error));
      });
    } catch (error) {
      latest.current.reportError(error);
    }
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [latest]);
}
