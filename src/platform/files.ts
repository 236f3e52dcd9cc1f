import { base64ToBytes } from '../domain/base64';
import { ValidationError } from '../domain/errors';
import { MAX_ATTACHMENT_BYTES } from '../domain/limits';
import { call as callNative } from './shellCall';
import { isNativeRuntime } from './runtime';

/** A file chosen or dropped by the user, its whole content in memory. */
export interface PickedFile {
  name: string;
  mediaType: string;
  bytes: Uint8Array;
}

/** The native form of a file read for the interface. */
export interface ImportFileResult {
  name: string;
  mediaType: string;
  bytesBase64: string;
}

export const IMAGE_INPUT_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';
export const JSON_INPUT_ACCEPT = 'application/json,.json';

/** The message the native reader gives for a file over the limit. */
export const FILE_TOO_LARGE_MESSAGE = 'File exceeds the 10 MiB limit';

export function pickedFileFromNative(result: ImportFileResult): PickedFile {
  return {
    name: result.name,
    mediaType: result.mediaType,
    bytes: base64ToBytes(result.bytesBase64),
  };
}

// Refuses an oversized file by its size, before its bytes are read.
function checkFileSize(file: File): void {
  if (file.size > MAX_ATTACHMENT_BYTES) throw new ValidationError(FILE_TOO_LARGE_MESSAGE);
}

/** Shows a browser file chooser for one file; null when nothing was chosen. */
function chooseBrowserFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

/** Lets the user choose an image: the native dialog inside the shell, a file input in a browser. */
export async function pickImageFile(): Promise<PickedFile | null> {
  if (isNativeRuntime()) {
    const result = await callNative<ImportFileResult | null>('vx_pick_import_file');
    return result === null ? null : pickedFileFromNative(result);
  }
  const file = await chooseBrowserFile(IMAGE_INPUT_ACCEPT);
  if (!file) return null;
  checkFileSize(file);
  return {
    name: file.name,
    mediaType: file.type || 'application/octet-stream',
    bytes: new Uint8Array(await file.arrayBuffer()),
  };
}

/** What a text file is opened or saved for: the native dialog's title says it. */
export type OpenTextPurpose = 'importLibrary' | 'importLegacy';
export type SaveTextPurpose = 'exportLibrary' | 'exportNoteHtml';

/** Lets the user choose a JSON file and resolves with its text; null when cancelled. */
export async function pickTextFile(
  purpose: OpenTextPurpose = 'importLibrary',
): Promise<string | null> {
  if (isNativeRuntime()) {
    const result = await callNative<{ contents: string } | null>('vx_pick_text_file', {
      purpose,
    });
    return result === null ? null : result.contents;
  }
  const file = await chooseBrowserFile(JSON_INPUT_ACCEPT);
  if (!file) return null;
  // No per-file limit: a library with its images is bounded by the import's attachment budget.
  return file.text();
}

/**
 * Saves text under a proposed name: the native save dialog inside the shell
 * (false when cancelled), a download in a browser.
 */
export async function saveTextFile(
  filename: string,
  contents: string,
  mediaType = 'application/json',
  purpose: SaveTextPurpose = 'exportLibrary',
): Promise<boolean> {
  if (isNativeRuntime()) {
    return callNative<boolean>('vx_save_text_file', { defaultName: filename, contents, purpose });
  }
  const url = URL.createObjectURL(new Blob([contents], { type: mediaType }));
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = filename;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return true;
}
