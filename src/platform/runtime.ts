import { hasShellGlobals } from './nativeShell';

/** True when the page runs inside the native shell's web view. */
export function isNativeRuntime(): boolean {
  if (typeof window === 'undefined') return false;
  return hasShellGlobals();
}
