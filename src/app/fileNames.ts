import type { MissingAttachmentFile } from '../storage';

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

/** How many names a banner lists before it says how many more there are. */
const NAMES_SHOWN = 3;

/** The banner after an export that carried pictures without their file. */
export function missingFilesWarning(missing: readonly MissingAttachmentFile[]): string {
  const names = missing.slice(0, NAMES_SHOWN).map((m) => `"${m.originalName || m.id}"`);
  const more = missing.length > NAMES_SHOWN ? ` and ${missing.length - NAMES_SHOWN} more` : '';
  const count = missing.length === 1 ? '1 picture has' : `${missing.length} pictures have`;
  return `Exported, but ${count} no file and ${missing.length === 1 ? 'is' : 'are'} empty in the export: ${names.join(', ')}${more}`;
}
