import type { Banner } from './useLibraryWindow';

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

/** The text that stays at the top of a window whose library cannot be written. */
export function readOnlyNoticeText(reason: string): string {
  return `This library is read-only: ${reason}. Changes cannot be saved.`;
}

/** Shown for as long as the window is open: nothing typed could be kept. */
export function ReadOnlyNotice({ reason }: { reason: string | null }) {
  return reason === null ? null : (
    <div className="read-only-notice" role="status">
      {readOnlyNoticeText(reason)}
    </div>
  );
}
