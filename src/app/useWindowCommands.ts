import { useCallback, useEffect, useMemo } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import type { PaletteMode } from '../features/ui/commandPaletteLogic';
import { isNativeRuntime } from '../platform/runtime';
import { menuCommand, runCommand, shortcutCommand } from './commands';
import type { CommandContext } from './commands';
import { libraryFlows } from './libraryFlows';
import type { NativeMenuAction } from './nativeMenuActions';
import { windowShortcut } from './shortcuts';
import {
  FOCUS_SEARCH_EVENT,
  focusSidebarSearch,
  shouldExpandSidebarBeforeSearch,
} from '../features/sidebar/sidebarSearchFocus';
import { useNativeMenuBar } from './useNativeMenuBar';
import type { LibraryWindowActions, LibraryWindowState } from './useLibraryWindow';
import type { DialogState } from './WindowDialogs';

export interface WindowCommandsInput {
  state: LibraryWindowState;
  actions: LibraryWindowActions;
  run(operation: Promise<unknown>): void;
  openDialog(dialog: DialogState): void;
  openPalette(mode: PaletteMode): void;
}

/**
 * The context the window's commands run in; runs them from the native menu
 * bar and the window shortcuts.
 */
export function useWindowCommands(input: WindowCommandsInput): CommandContext {
  const { actions, run, openDialog, openPalette } = input;
  const stateRef = useLatestRef(input.state);

  const focusFind = useCallback(() => {
    if (stateRef.current.status !== 'ready') return;
    if (shouldExpandSidebarBeforeSearch(stateRef.current.sidebarPaneCollapsed)) {
      actions.toggleSidebarPane();
      setTimeout(() => window.dispatchEvent(new Event(FOCUS_SEARCH_EVENT)), 0);
    } else {
      focusSidebarSearch();
    }
  }, [actions, stateRef]);

  const ctx = useMemo<CommandContext>(
    () => ({
      state: () => stateRef.current,
      actions,
      flows: libraryFlows(actions),
      run,
      openDialog,
      openPalette,
      focusFind,
      native: isNativeRuntime,
    }),
    [actions, focusFind, openDialog, openPalette, run, stateRef],
  );

  // Menu actions wait for the library; format actions go to the editor.
  const onMenuAction = useCallback(
    (action: NativeMenuAction) => {
      if (ctx.state().status !== 'ready') return;
      const id = menuCommand(action);
      if (id) runCommand(ctx, id);
    },
    [ctx],
  );
  useNativeMenuBar({ onMenuAction });

  // Shortcuts are listened to from the first render in every status.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = windowShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      const id = shortcutCommand(shortcut);
      if (id) runCommand(ctx, id);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [ctx]);

  return ctx;
}
