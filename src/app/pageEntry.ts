/** The note id of a note window's page address ("?noteWindow=<id>"), or null for a library window. */
export function noteWindowIdFromAddress(search: string): string | null {
  const id = new URLSearchParams(search).get('noteWindow');
  return id ? id : null;
}

/** Shows in `root` that the window's code could not be loaded, with the reason. */
export function pageEntryFailed(root: HTMLElement, error: unknown): void {
  const box = document.createElement('div');
  box.className = 'app-error';
  const heading = document.createElement('div');
  heading.textContent = 'Could not start this window.';
  const reason = document.createElement('pre');
  reason.textContent = error instanceof Error ? error.message : String(error);
  box.append(heading, reason);
  root.replaceChildren(box);
}
