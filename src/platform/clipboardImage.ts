import { call as callNative } from './shellCall';
import { nativeShell } from './nativeShell';
import { isNativeRuntime } from './runtime';

/** The clipboard's image as the shell read it (the shell refuses one over the size limit). */
export interface ShellClipboardImage {
  mediaType: string;
  bytes: Uint8Array;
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
 * Whether the shell said that the system clipboard offers an image. A paste
 * then reads it through the shell and never asks the web view for the
 * paste's files: the web view would read the whole image while the page
 * waits, and hand over only its first megabyte.
 */
export function shellClipboardOffersImage(): boolean {
  return isNativeRuntime() && shellImageOffered;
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

/**
 * The shell's reply of bytes: a zero byte, the media type, a zero byte,
 * then the image's bytes as they are.
 */
export function decodeShellClipboardImage(reply: ArrayBuffer): ShellClipboardImage {
  const all = new Uint8Array(reply);
  const end = all.indexOf(0, 1);
  if (all[0] !== 0 || end === -1) throw new Error('The clipboard image came in an unknown form');
  return {
    mediaType: new TextDecoder().decode(all.subarray(1, end)),
    bytes: all.subarray(end + 1),
  };
}

/**
 * Reads the image on the system clipboard through the shell, which waits for
 * the clipboard's owner away from the window; null when it holds none.
 */
export async function readShellClipboardImage(): Promise<ShellClipboardImage | null> {
  const reply = await callNative<ArrayBuffer | null>('vx_read_clipboard_image');
  return reply === null ? null : decodeShellClipboardImage(reply);
}
