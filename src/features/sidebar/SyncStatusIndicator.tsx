import { useSyncStatus } from './syncStatus';

/** The sync state in the window chrome; nothing while sync is off or unknown. */
export function SyncStatusIndicator() {
  const model = useSyncStatus();
  if (!model) return null;
  return (
    <span
      className={`status sync sync-${model.kind}`}
      role="status"
      title={model.detail || model.label}
    >
      <span className="dot" />
      <span className="sync-label">{model.label}</span>
    </span>
  );
}
