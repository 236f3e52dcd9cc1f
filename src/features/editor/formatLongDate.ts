const longDate = new Intl.DateTimeFormat(undefined, {
  month: 'long',
  day: 'numeric',
  year: 'numeric',
});

/** The full month, the day and the year in the user's locale and time zone ("March 5, 2026"). */
export function formatLongDate(ts: number): string {
  return longDate.format(new Date(ts));
}
