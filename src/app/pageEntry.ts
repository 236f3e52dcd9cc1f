/** The note id of a note window's page address ("?noteWindow=<id>"), or null for a library window. */
export function noteWindowIdFromAddress(search: string): string | null {
  const id = new URLSearchParams(search).get('noteWindow');
  return id ? id : null;
}
