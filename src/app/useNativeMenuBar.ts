import {
  dispatchEditorFormatCommand,
  isEditorFormatCommand,
} from '../features/editor/formatCommands';
import { useLatestRef } from '../features/shared/useLatestRef';
import { isNativeMenuAction } from './nativeMenuActions';
import type { MenuActionPayload, NativeMenuAction } from './nativeMenuActions';
import { useShellListener } from './useShellListener';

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

  // Without the listener the menu bar still works for the shell's own items.
  useShellListener((shell, counts) =>
    shell.listen<MenuActionPayload | null>(MENU_ACTION_EVENT, (event) => {
      if (counts(event)) routeMenuAction(event.payload?.action, latest.current);
    }),
  );
}
