import type { Banner } from './useVexalune';

/** The notice that covers a window while it saves before closing. */
export function ClosingOverlay({ closing }: { closing: boolean }) {
  return closing ? (
    <div className="closing-overlay" role="status">
      Saving before closing…
    </div>
  ) : null;
}

/** The one message at the foot of a window, until dismissed or replaced. */
export function WindowBanner({
  banner,
  onDismiss,
}: {
  banner: Banner | null;
  onDismiss: () => void;
}) {
  return banner ? (
    <div className={`banner ${banner.kind}`} role="alert">
      <span>{banner.message}</span>
      <button type="button" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  ) : null;
}
