import { useEffect } from 'react';
import { useLatestRef } from '../features/shared/useLatestRef';
import { nativeShell } from '../platform/nativeShell';
import { isNativeRuntime } from '../platform/runtime';
import { MENU_UI_STATE_EVENT, menuUiState } from './menuUiState';
import type { LibraryWindowState } from './useLibraryWindow';

/** Reports what the native menu bar shows after each change of the watched state. */
export function useNativeMenuSync(state: LibraryWindowState): void {
  // Read when a watched field changes; the report is built only then.
  const latest = useLatestRef(state);
  useEffect(() => {
    if (!isNativeRuntime() || latest.current.status !== 'ready') return;
    const report = menuUiState(latest.current);
    try {
      nativeShell()
        .emit(MENU_UI_STATE_EVENT, report)
        .catch(() => undefined);
    } catch {
      // The menu keeps its last report.
    }
  }, [
    latest,
    state.status,
    state.sidebarPaneCollapsed,
    state.noteListPaneCollapsed,
    state.textSize,
    state.selectedNoteId,
    state.summaries,
    state.currentNote,
    state.readOnlyReason,
  ]);
}
