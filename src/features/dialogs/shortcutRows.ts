/** The keyboard shortcuts dialog's rows, keys as a Linux user presses them. */
export const SHORTCUT_ROWS: ReadonlyArray<{ keys: string; description: string }> = [
  { keys: 'Ctrl+N', description: 'New Note' },
  { keys: 'Ctrl+Shift+N', description: 'New Window' },
  { keys: 'Ctrl+,', description: 'Settings' },
  { keys: 'Ctrl+K', description: 'Command palette' },
  { keys: 'Ctrl+F', description: 'Find notes (sidebar search)' },
  { keys: 'Ctrl+B', description: 'Show / Hide Sidebar (Bold while editing a note)' },
  { keys: 'Ctrl+Z / Ctrl+Shift+Z', description: 'Undo / Redo' },
  { keys: 'Ctrl+X / Ctrl+C / Ctrl+V', description: 'Cut / Copy / Paste' },
  { keys: 'Ctrl+A', description: 'Select All' },
  { keys: 'Esc', description: 'Close dialogs and menus' },
];
