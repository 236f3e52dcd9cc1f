import { nativeShell } from './nativeShell';
import { isNativeRuntime } from './runtime';

/** Nudges the sync thread; never waits and never fails. */
export function requestSyncNow(): void {
  if (!isNativeRuntime()) return;
  try {
    nativeShell()
      .invoke('vx_sync_now')
      .catch(() => undefined);
  } catch {
    // The nudge must never fail the write that asked for it.
  }
}
