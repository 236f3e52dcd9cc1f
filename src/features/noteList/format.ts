const shortFormat = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });

/** Abbreviated month and day, no year (Mar 5). */
export function formatShortDate(ts: number): string {
  return shortFormat.format(new Date(ts));
}

export { formatLongDate } from '../editor/formatLongDate';
