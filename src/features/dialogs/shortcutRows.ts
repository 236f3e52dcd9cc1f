/**
 * The keyboard shortcuts dialog's rows, keys as a Linux user presses them:
 * every key the menu bar's accelerators and the window's own handlers accept.
 */
export const SHORTCUT_ROWS: ReadonlyArray<{ keys: string; description: string }> = [
  { keys: 'Ctrl+N', description: 'New Note' },
  { keys: 'Ctrl+Shift+N', description: 'New Window' },
  { keys: 'Ctrl+Alt+N', description: 'New Folder' },
  { keys: 'Ctrl+W', description: 'Close Window' },
  { keys: 'Ctrl+Q', description: 'Quit Vexalune' },
  { keys: 'Ctrl+,', description: 'Settings' },
  { keys: 'Ctrl+K', description: 'Command palette' },
  { keys: 'Ctrl+F', description: 'Find notes (sidebar search)' },
  { keys: 'Ctrl+B', description: 'Show / Hide Sidebar (Bold while editing a note)' },
  { keys: 'Ctrl+I', description: 'Italic' },
  { keys: 'F9', description: 'Show / Hide Sidebar' },
  { keys: 'Ctrl+Shift+S', description: 'Show / Hide Note List' },
  { keys: 'F11', description: 'Full Screen' },
  { keys: 'Ctrl+M', description: 'Minimize' },
  { keys: 'Ctrl+Z / Ctrl+Shift+Z', description: 'Undo / Redo' },
  { keys: 'Ctrl+X / Ctrl+C / Ctrl+V', description: 'Cut / Copy / Paste' },
  { keys: 'Ctrl+A', description: 'Select All' },
  { keys: 'Esc', description: 'Close dialogs and menus' },
];
