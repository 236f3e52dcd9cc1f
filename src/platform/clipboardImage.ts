import { base64ToBytes } from '../storage/base64';
import { call as callNative } from '../storage/native/nativeRepository';
import { isNativeRuntime } from './runtime';

/** The clipboard's image as the shell read it; no bytes when over the size limit. */
export interface ShellClipboardImage {
  mediaType: string;
  byteLength: number;
  bytes: Uint8Array | null;
}

interface NativeClipboardImage {
  mediaType: string;
  byteLength: number;
  bytesBase64?: string;
}

/**
 * The web view hands the page no file for an image on the system clipboard:
 * inside the shell, a paste that brings no text may still hold one.
 */
export function clipboardMayHoldShellImage(dataTransfer: DataTransfer | null): boolean {
  if (!isNativeRuntime()) return false;
  const types = Array.from(dataTransfer?.types ?? []);
  return !types.some((type) => type.toLowerCase().startsWith('text/'));
}

/** Reads the image on the system clipboard through the shell; null when it holds none. */
export async function readShellClipboardImage(): Promise<ShellClipboardImage | null> {
  const image = await callNative<NativeClipboardImage | null>('vx_read_clipboard_image');
  if (image === null) return null;
  return {
    mediaType: image.mediaType,
    byteLength: image.byteLength,
    bytes: image.bytesBase64 === undefined ? null : base64ToBytes(image.bytesBase64),
  };
}
