import { useEffect, useState } from 'react';
import { nativeShell } from '../../platform/nativeShell';
import { isNativeRuntime } from '../../platform/runtime';

const SYNC_STATUS_EVENT = 'vexalune:sync-status';

export interface SyncStatusSnapshot {
  state: string;
  detail: string;
}

export interface SyncIndicatorModel {
  kind: 'syncing' | 'ok' | 'error';
  label: string;
  detail: string;
}

/** What the window chrome shows for a sync status; null shows nothing. */
export function syncIndicator(status: SyncStatusSnapshot | null): SyncIndicatorModel | null {
  if (!status) return null;
  switch (status.state) {
    case 'syncing':
      return { kind: 'syncing', label: 'Syncing\u2026', detail: '' };
    case 'ok':
      return { kind: 'ok', label: 'Synced', detail: '' };
    case 'error':
      return { kind: 'error', label: 'Sync error', detail: String(status.detail ?? '').trim() };
    default:
      return null;
  }
}

function asSnapshot(value: unknown): SyncStatusSnapshot | null {
  if (value === null || typeof value !== 'object') return null;
  const record = value as Record<string, unknown>;
  return {
    state: typeof record.state === 'string' ? record.state : '',
    detail: typeof record.detail === 'string' ? record.detail : '',
  };
}

/** The sync indicator's model, following the sync thread's status events. */
export function useSyncStatus(): SyncIndicatorModel | null {
  const [snapshot, setSnapshot] = useState<SyncStatusSnapshot | null>(null);

  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    let gone = false;
    let eventSeen = false;
    let unlisten: (() => void) | undefined;
    try {
      const shell = nativeShell();
      unlisten = shell.listen(SYNC_STATUS_EVENT, (event) => {
        eventSeen = true;
        if (!gone) setSnapshot(asSnapshot(event.payload));
      });
      shell
        .invoke('vx_sync_status')
        .then((answer) => {
          if (!gone && !eventSeen) setSnapshot(asSnapshot(answer));
        })
        .catch(() => undefined);
    } catch {
      // No listener: the indicator stays hidden.
    }
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  return syncIndicator(snapshot);
}
