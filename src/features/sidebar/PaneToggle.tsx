import type { ReactNode } from 'react';

export interface PaneToggleProps {
  collapsed: boolean;
  onToggle: () => void;
  /** What the pane is called in "Show …" and "Hide …". */
  pane: string;
  className?: string;
  icon: ReactNode;
}

/** The button that shows or hides one pane of the window. */
export function PaneToggle({ collapsed, onToggle, pane, className, icon }: PaneToggleProps) {
  const label = `${collapsed ? 'Show' : 'Hide'} ${pane}`;
  return (
    <button
      type="button"
      className={className ? `mac-sidebar-toggle ${className}` : 'mac-sidebar-toggle'}
      title={label}
      aria-label={label}
      aria-pressed={!collapsed}
      onClick={onToggle}
    >
      {icon}
    </button>
  );
}
