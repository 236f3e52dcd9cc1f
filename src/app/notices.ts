import { useCallback, useState } from 'react';

export interface Banner {
  kind: 'error' | 'warn';
  message: string;
}

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The banner at the foot of a window: the one place a failed action is reported. */
export function useNotices(mounted: { readonly current: boolean }) {
  const [banner, setBanner] = useState<Banner | null>(null);
  const show = useCallback(
    (next: Banner | null) => {
      if (mounted.current) setBanner(next);
    },
    [mounted],
  );
  const reportError = useCallback(
    (error: unknown) => show({ kind: 'error', message: errorMessage(error) }),
    [show],
  );
  const dismissBanner = useCallback(() => show(null), [show]);
  return { banner, show, reportError, dismissBanner };
}
