/** "vexalune-export-YYYY-MM-DD.json", the date in UTC. */
export function libraryExportFileName(now: Date): string {
  return `vexalune-export-${now.toISOString().slice(0, 10)}.json`;
}

/** The note's title with every run of other characters than [A-Za-z0-9_-] made one "_". */
export function noteHtmlFileName(title: string): string {
  const base = title === '' ? 'note' : title;
  return `${base.replace(/[^A-Za-z0-9_-]+/g, '_')}.html`;
}

/** Title (or "Untitled"), a blank line and the body text, trimmed. */
export function noteClipboardText(title: string, plainText: string): string {
  const heading = title.trim() === '' ? 'Untitled' : title.trim();
  return `${heading}\n\n${plainText}`.trim();
}

/** The alert after a legacy import, with up to six of the converter's warnings. */
export function legacyImportMessage(importedNotes: number, warnings: readonly string[]): string {
  let text = `Imported ${importedNotes} legacy notes.`;
  if (warnings.length > 0) {
    text += `\n\n${warnings.length} warning(s):`;
    for (const warning of warnings.slice(0, 6)) text += `\n- ${warning}`;
  }
  return text;
}
