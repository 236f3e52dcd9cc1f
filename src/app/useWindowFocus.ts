import { useEffect } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import { isNativeRuntime } from '../platform/runtime';

/**
 * Calls `onFocus` each time the native window comes to the front again; the
 * other windows of the shell may have changed the library meanwhile.
 */
export function useWindowFocus(onFocus: () => void): void {
  const latest = useLatestRef(onFocus);
  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    const listener = () => latest.current();
    window.addEventListener('focus', listener);
    return () => window.removeEventListener('focus', listener);
  }, [latest]);
}
