import { useEffect } from 'react';
import {
  dispatchEditorFormatCommand,
  isEditorFormatCommand,
} from '../features/editor/formatCommands';
import { useLatestRef } from '../features/shared/useLatestRef';
import { nativeShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';
import { isNativeMenuAction } from './nativeMenuActions';
import type { MenuActionPayload, NativeMenuAction } from './nativeMenuActions';

const MENU_ACTION_EVENT = 'vexalune:menu-action';

export interface NativeMenuBarHandlers {
  onMenuAction: (action: NativeMenuAction) => void;
}

/** Sends the native menu's items chosen for this window to its actions or to the editor. */
export function routeMenuAction(action: unknown, handlers: NativeMenuBarHandlers): void {
  if (isNativeMenuAction(action)) handlers.onMenuAction(action);
  else if (isEditorFormatCommand(action)) dispatchEditorFormatCommand(action);
}

/** Listens for "vexalune:menu-action" addressed to this window, for the life of the component. */
export function useNativeMenuBar(handlers: NativeMenuBarHandlers): void {
  const latest = useLatestRef(handlers);

  useEffect(() => {
    if (!isNativeRuntime()) return undefined;
    let disposed = false;
    let unlisten: (() => void) | undefined;
    try {
      const shell = nativeShell();
      const label = shell.window.label;
      unlisten = shell.listen<MenuActionPayload | null>(MENU_ACTION_EVENT, (event) => {
        if (disposed || (event.windowLabel && event.windowLabel !== label)) return;
        routeMenuAction(event.payload?.action, latest.current);
      });
    } catch {
      // Without the listener the menu bar still works for the shell's own items.
    }
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [latest]);
}
