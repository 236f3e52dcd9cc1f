import { call as callNative } from './shellCall';
import { pickedFileFromNative, type ImportFileResult, type PickedFile } from './files';
import { normalizeDroppedPath } from './nativeDragDrop';
import { isNativeRuntime } from './runtime';

const IMAGE_PATH = /\.(png|jpe?g|webp|gif)$/i;

/** True when the normalised path ends in .png, .jpg, .jpeg, .webp or .gif, in any case. */
export function isSupportedImagePath(path: string): boolean {
  return IMAGE_PATH.test(normalizeDroppedPath(path));
}

/**
 * Reads the image files among dropped paths through the shell. Outside the
 * shell, or without an image path, the list is empty and nothing is called.
 * The first file the shell refuses fails the whole call.
 */
export async function readDroppedImageFiles(paths: readonly string[]): Promise<PickedFile[]> {
  if (!isNativeRuntime()) return [];
  const kept = paths.map(normalizeDroppedPath).filter(isSupportedImagePath);
  if (kept.length === 0) return [];
  const results = await callNative<ImportFileResult[]>('vx_read_dropped_import_files', {
    paths: kept,
  });
  return results.map(pickedFileFromNative);
}
