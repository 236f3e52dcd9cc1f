import { useLatestRef } from '../features/shared/useLatestRef';
import { useShellListener } from './useShellListener';

const LIBRARY_CHANGED_EVENT = 'vexalune:library-changed';

/** Reloads the library whenever sync stored changes from another device. */
export function useNativeSync(
  onLibraryChanged: () => Promise<void>,
  reportError: (error: unknown) => void,
): void {
  const latest = useLatestRef({ onLibraryChanged, reportError });
  useShellListener(
    (shell, counts) =>
      shell.listen(LIBRARY_CHANGED_EVENT, () => {
        if (!counts()) return;
        latest.current
          .onLibraryChanged()
          .catch((error: unknown) => latest.current.reportError(error));
      }),
    (error) => latest.current.reportError(error),
  );
}
