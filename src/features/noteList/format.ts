const shortFormat = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });
const longFormat = new Intl.DateTimeFormat(undefined, { month: 'long', day: 'numeric', year: 'numeric' });

/** Abbreviated month and day, no year (Mar 5). */
export function formatShortDate(ts: number): string {
  return shortFormat.format(new Date(ts));
}

/** Full month, day and year (March 5, 2026). */
export function formatLongDate(ts: number): string {
  return longFormat.format(new Date(ts));
}
