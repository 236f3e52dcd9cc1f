import { base64ToBytes } from '../domain/base64';
import { call as callNative } from './shellCall';
import { nativeShell } from './nativeShell';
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

const IMAGE_OFFERED_EVENT = 'vexalune:clipboard-image-offered';

// What the shell last said about the system clipboard, and whether this
// page follows it yet.
let shellImageOffered = false;
let watching = false;

/**
 * Follows whether the system clipboard offers an image, as the shell sees
 * it, so that a paste can tell at once. Once per page; only inside the shell.
 */
export function watchShellClipboardImage(): void {
  if (watching || !isNativeRuntime()) return;
  watching = true;
  let told = false;
  nativeShell().listen<boolean>(IMAGE_OFFERED_EVENT, (event) => {
    told = true;
    shellImageOffered = event.payload === true;
  });
  callNative<boolean>('vx_clipboard_image_offered').then(
    (offered) => {
      // A change told meanwhile is newer than this answer.
      if (!told) shellImageOffered = offered === true;
    },
    () => undefined,
  );
}

/**
 * The web view hands the page no file for an image on the system clipboard:
 * inside the shell, a paste may still hold one when the shell says the
 * clipboard offers an image, or when it brings no text at all.
 */
export function clipboardMayHoldShellImage(dataTransfer: DataTransfer | null): boolean {
  if (!isNativeRuntime()) return false;
  if (shellImageOffered) return true;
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
