/** Largest attachment, or image file read for the editor, in bytes (10 MiB). */
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;

/** Largest sum of attachment sizes in one import into the in-browser store (200 MiB). */
export const MAX_TOTAL_IMPORT_BYTES = 200 * 1024 * 1024;

export const SUPPORTED_IMAGE_TYPES: readonly string[] = Object.freeze([
  'image/png',
  'image/jpeg',
  'image/webp',
  'image/gif',
]);

/** True exactly for the four image types, compared as written. */
export function isSupportedImageType(mediaType: string): boolean {
  return SUPPORTED_IMAGE_TYPES.includes(mediaType);
}

/** A byte limit in whole MiB, rounded, for messages. */
export function formatMiB(bytes: number): string {
  return String(Math.round(bytes / (1024 * 1024)));
}
