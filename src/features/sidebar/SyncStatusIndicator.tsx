import { useSyncStatus } from './syncStatus';

/** The sync state in the window chrome; nothing while sync is off or unknown. */
export function SyncStatusIndicator() {
  const model = useSyncStatus();
  if (!model) return null;
  // The last word names the state: where the toolbar is too narrow, only
  // the words before it give way.
  const at = model.label.lastIndexOf(' ');
  const prefix = at > 0 ? model.label.slice(0, at) : '';
  const word = at > 0 ? model.label.slice(at + 1) : model.label;
  return (
    <span
      className={`status sync sync-${model.kind}`}
      role="status"
      title={model.detail || model.label}
    >
      <span className="dot" />
      <span className="sync-label">
        {prefix && <span className="sync-prefix">{prefix}</span>}
        {prefix && ' '}
        <span className="sync-word">{word}</span>
      </span>
    </span>
  );
}
