import { useMemo, useState } from 'react';

export interface Banner {
  kind: 'error' | 'warn';
  message: string;
}

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** What a window does with its banner, over the one way it shows one. */
export function noticeOps(show: (banner: Banner | null) => void) {
  return {
    show,
    reportError: (error: unknown) => show({ kind: 'error', message: errorMessage(error) }),
    warn: (message: string) => show({ kind: 'warn', message }),
    dismissBanner: () => show(null),
  };
}

export type NoticeOps = ReturnType<typeof noticeOps>;

/** The banner at the foot of a window: the one place a failed action is reported. */
export function useNotices(mounted: { readonly current: boolean }) {
  const [banner, setBanner] = useState<Banner | null>(null);
  const ops = useMemo(
    () =>
      noticeOps((next) => {
        if (mounted.current) setBanner(next);
      }),
    [mounted],
  );
  return { banner, ops };
}
