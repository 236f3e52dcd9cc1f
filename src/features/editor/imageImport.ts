import { formatMiB, isSupportedImageType, MAX_ATTACHMENT_BYTES } from '../../storage';
import { readShellClipboardImage } from '../../platform/clipboardImage';
import type { PickedFile } from '../../platform/files';

/** Media type by file extension. */
export const TYPE_BY_EXT: Readonly<Record<string, string>> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
};

/** File extension by media type; any other type is "bin". */
export const EXT_BY_TYPE: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
  'image/gif': 'gif',
};

/** The type before any ";" parameter, trimmed and lower-cased. */
export function normalizeImageMediaType(raw: string): string {
  return (raw.split(';')[0] ?? '').trim().toLowerCase();
}

/** The type of a file name's extension (a name without a dot is looked up whole), or null. */
export function mediaTypeFromFilename(name: string): string | null {
  const dot = name.lastIndexOf('.');
  const ext = (dot === -1 ? name : name.slice(dot + 1)).toLowerCase();
  return Object.hasOwn(TYPE_BY_EXT, ext) ? TYPE_BY_EXT[ext]! : null;
}

/** A supported declared type, else the type of the name, else the declared type as normalised. */
export function resolveImageMediaType(file: { type: string; name: string }): string {
  const declared = normalizeImageMediaType(file.type);
  if (isSupportedImageType(declared)) return declared;
  return mediaTypeFromFilename(file.name) ?? declared;
}

export function defaultNameForMediaType(mediaType: string, prefix = 'image'): string {
  return `${prefix}.${Object.hasOwn(EXT_BY_TYPE, mediaType) ? EXT_BY_TYPE[mediaType] : 'bin'}`;
}

/** The message refusing an image of this type and size, or null. */
export function validateImageSize(
  mediaType: string,
  byteLength: number,
  originalName: string,
): string | null {
  if (!isSupportedImageType(mediaType)) return `Unsupported attachment type: ${mediaType}`;
  if (byteLength > MAX_ATTACHMENT_BYTES) {
    return `Attachment "${originalName}" is larger than the ${formatMiB(MAX_ATTACHMENT_BYTES)} MiB limit`;
  }
  return null;
}

export function validateImageBytes(input: {
  mediaType: string;
  bytes: Uint8Array;
  originalName: string;
}): string | null {
  return validateImageSize(input.mediaType, input.bytes.byteLength, input.originalName);
}

/**
 * Reads a file of the web view as an image. A file that fails the type or
 * size check shows its alert and gives null; the size is checked before the
 * bytes are read, so a huge file never goes into memory.
 */
export async function pickedImageFromFile(
  file: File,
  nameOverride?: string,
): Promise<PickedFile | null> {
  const mediaType = resolveImageMediaType(file) || 'application/octet-stream';
  const name =
    nameOverride?.trim() || file.name.trim() || defaultNameForMediaType(mediaType, 'image');
  const refusal = validateImageSize(mediaType, file.size, name);
  if (refusal) {
    window.alert(refusal);
    return null;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const message = validateImageBytes({ mediaType, bytes, originalName: name });
  if (message) {
    window.alert(message);
    return null;
  }
  return { name, mediaType, bytes };
}

/**
 * The image on the system clipboard, read through the shell, checked like a
 * pasted file; null (after its alert, for a refused one) when there is none.
 * One over the size limit is refused by the shell as the picker refuses such
 * a file, and the call rejects with that text.
 */
export async function pickedImageFromShellClipboard(): Promise<PickedFile | null> {
  const image = await readShellClipboardImage();
  if (!image) return null;
  const name = defaultNameForMediaType(image.mediaType, 'image');
  const refusal = validateImageBytes({
    mediaType: image.mediaType,
    bytes: image.bytes,
    originalName: name,
  });
  if (refusal) {
    window.alert(refusal);
    return null;
  }
  return { name, mediaType: image.mediaType, bytes: image.bytes };
}

/** Every file of the transfer whose resolved type is supported, in order. */
export function imageFilesFromDataTransfer(dataTransfer: DataTransfer | null): File[] {
  const files = dataTransfer?.files;
  if (!files || files.length === 0) return [];
  return Array.from(files).filter((file) => isSupportedImageType(resolveImageMediaType(file)));
}

/**
 * The clipboard's image: the first file item of a supported declared type,
 * else the first such file of the file list. Names are never consulted.
 */
export function clipboardImageFile(dataTransfer: DataTransfer | null): File | null {
  if (!dataTransfer) return null;
  for (const item of Array.from(dataTransfer.items ?? [])) {
    if (item.kind !== 'file' || !isSupportedImageType(normalizeImageMediaType(item.type))) continue;
    const file = item.getAsFile();
    if (file) return file;
    break;
  }
  for (const file of Array.from(dataTransfer.files ?? [])) {
    const type = normalizeImageMediaType(file.type);
    if (type.startsWith('image/') && isSupportedImageType(type)) return file;
  }
  return null;
}

/** Pasted HTML without any img that does not come from this library (no data-attachment-id). */
export function stripForeignImagesFromPastedHtml(html: string): string {
  if (typeof DOMParser === 'undefined') return html;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  doc.querySelectorAll('img:not([data-attachment-id])').forEach((img) => img.remove());
  return doc.body.innerHTML;
}
