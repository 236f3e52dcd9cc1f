import { nativeShell } from './nativeShell';
import { isNativeRuntime } from './runtime';

const ALLOWED_SCHEMES: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:']);

/** True for an absolute http, https or mailto URL; false for anything else, unparsable text included. */
export function isSafeExternalUrl(url: string): boolean {
  try {
    return ALLOWED_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

/** Opens a safe URL outside the application: the default application in the shell, a new tab in a browser. */
export async function openExternal(url: string): Promise<void> {
  if (!isSafeExternalUrl(url)) throw new Error(`Refusing to open unsafe URL: ${url}`);
  if (isNativeRuntime()) {
    await nativeShell().openUrl(url);
    return;
  }
  if (typeof window !== 'undefined') window.open(url, '_blank', 'noopener,noreferrer');
}
