import { useEffect } from 'react';
import { nativeShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';
import { MENU_UI_STATE_EVENT, menuUiState } from './menuUiState';
import type { VexaluneState } from './useVexalune';

/** Reports what the native menu bar shows after each change of the watched state. */
export function useNativeMenuSync(state: VexaluneState): void {
  const {
    status,
    sidebarPaneCollapsed,
    noteListPaneCollapsed,
    textSize,
    selectedNoteId,
    summaries,
    currentNote,
  } = state;
  useEffect(() => {
    if (!isNativeRuntime() || status !== 'ready') return;
    const report = menuUiState({
      sidebarPaneCollapsed,
      noteListPaneCollapsed,
      textSize,
      selectedNoteId,
      summaries,
      currentNote,
    });
    try {
      nativeShell()
        .emit(MENU_UI_STATE_EVENT, report)
        .catch(() => undefined);
    } catch {
      // The menu keeps its last report.
    }
  }, [
    status,
    sidebarPaneCollapsed,
    noteListPaneCollapsed,
    textSize,
    selectedNoteId,
    summaries,
    currentNote,
  ]);
}
