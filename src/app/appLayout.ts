export interface PaneWidths {
  sidebar: number;
  list: number;
}

export const DEFAULT_PANES: PaneWidths = { sidebar: 220, list: 330 };
export const SIDEBAR_WIDTH_BOUNDS = { min: 160, max: 320 } as const;
export const LIST_WIDTH_BOUNDS = { min: 240, max: 460 } as const;

export interface AppGridInput {
  sidebarCollapsed: boolean;
  noteListCollapsed: boolean;
  sidebarWidth: number;
  listWidth: number;
  resizerWidth?: string;
}

/** The main window's five grid tracks: sidebar, separator, list, separator, editor. */
export function computeAppGridColumns(input: AppGridInput): string {
  const resizer = input.resizerWidth ?? 'var(--resizer-width)';
  const sidebar = input.sidebarCollapsed ? 'min(52px, 10vw)' : `min(${input.sidebarWidth}px, 28vw)`;
  const firstSplit = input.sidebarCollapsed ? '0px' : resizer;
  const list = input.noteListCollapsed ? '0px' : `min(${input.listWidth}px, 36vw)`;
  const secondSplit = input.noteListCollapsed ? '0px' : resizer;
  return [sidebar, firstSplit, list, secondSplit, 'minmax(0, 1fr)'].join(' ');
}

/** Rounds (halves up) and limits a width to [min, max]. */
export function clampPaneWidth(width: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.floor(width + 0.5)));
}

/** The width a separator key asks for; other keys leave it as it is. */
export function nextPaneWidth(
  current: number,
  key: string,
  min: number,
  max: number,
  step = 16,
): number {
  switch (key) {
    case 'ArrowLeft':
      return clampPaneWidth(current - step, min, max);
    case 'ArrowRight':
      return clampPaneWidth(current + step, min, max);
    case 'Home':
      return min;
    case 'End':
      return max;
    default:
      return current;
  }
}
