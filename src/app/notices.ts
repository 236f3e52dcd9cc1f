import { useMemo, useState } from 'react';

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
  const ops = useMemo(() => {
    const show = (next: Banner | null) => {
      if (mounted.current) setBanner(next);
    };
    return {
      show,
      reportError: (error: unknown) => show({ kind: 'error', message: errorMessage(error) }),
      warn: (message: string) => show({ kind: 'warn', message }),
      dismissBanner: () => show(null),
    };
  }, [mounted]);
  return { banner, ops };
}
