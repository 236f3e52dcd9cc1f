/** The native menu items the library window handles itself; each equals the native item id. */
export const NATIVE_MENU_ACTIONS = [
  'new_note',
  'settings',
  'new_folder',
  'import_library',
  'export_library',
  'find',
  'toggle_sidebar',
  'toggle_note_list',
  'text_size_small',
  'text_size_medium',
  'text_size_large',
  'note_move',
  'note_duplicate',
  'note_copy',
  'note_delete',
  'note_open_window',
  'note_archive',
  'note_export_html',
  'command_palette',
  'go_to_note',
  'go_to_folder',
  'back_to_note_list',
  'keyboard_shortcuts',
] as const;

export type NativeMenuAction = (typeof NATIVE_MENU_ACTIONS)[number];

/** The payload of "vexalune:menu-action". */
export interface MenuActionPayload {
  action: string;
}

export function isNativeMenuAction(value: unknown): value is NativeMenuAction {
  return typeof value === 'string' && (NATIVE_MENU_ACTIONS as readonly string[]).includes(value);
}
