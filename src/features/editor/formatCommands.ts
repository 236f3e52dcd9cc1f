import type { Editor } from '@tiptap/core';

/** The ids of the native Format menu's items for the editor. */
export const EDITOR_FORMAT_COMMANDS = [
  'format_heading',
  'format_bold',
  'format_italic',
  'format_bullet_list',
  'format_ordered_list',
  'format_task_list',
  'format_blockquote',
  'format_link',
  'format_image',
  'format_insert_table',
  'format_table_add_row',
  'format_table_delete_row',
  'format_table_add_column',
  'format_table_delete_column',
  'format_table_delete',
] as const;

export type EditorFormatCommand = (typeof EDITOR_FORMAT_COMMANDS)[number];

/** The in-page event that carries a Format menu command to the editor. */
export const EDITOR_FORMAT_EVENT = 'vexalune:editor-format';

export function isEditorFormatCommand(value: unknown): value is EditorFormatCommand {
  return typeof value === 'string' && (EDITOR_FORMAT_COMMANDS as readonly string[]).includes(value);
}

export function dispatchEditorFormatCommand(command: EditorFormatCommand): void {
  window.dispatchEvent(new CustomEvent(EDITOR_FORMAT_EVENT, { detail: { command } }));
}

/** Calls the handler with every valid command sent on the window; returns the end of the subscription. */
export function subscribeEditorFormatCommands(
  handler: (command: EditorFormatCommand) => void,
): () => void {
  const listener = (event: Event) => {
    const command = (event as CustomEvent<{ command?: unknown } | null>).detail?.command;
    if (isEditorFormatCommand(command)) handler(command);
  };
  window.addEventListener(EDITOR_FORMAT_EVENT, listener);
  return () => window.removeEventListener(EDITOR_FORMAT_EVENT, listener);
}

/** The editor's link prompt and image picker, which the commands hand over to. */
export interface FormatCommandActions {
  insertLink: () => void;
  insertImage: () => void | Promise<void>;
}

export function isInTable(editor: Editor): boolean {
  return editor.isActive('table');
}

type TableCommand = 'addRowAfter' | 'deleteRow' | 'addColumnAfter' | 'deleteColumn' | 'deleteTable';

/** A table command runs only with the selection inside a table; elsewhere it changes nothing. */
export function runTableCommand(editor: Editor, command: TableCommand): void {
  if (!isInTable(editor)) return;
  editor.chain().focus()[command]().run();
}

export const toggleHeading = (editor: Editor) =>
  editor.chain().focus().toggleHeading({ level: 2 }).run();
export const insertDefaultTable = (editor: Editor) =>
  editor.chain().focus().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();

/** What each Format menu command does to the editor; the toolbar runs the same commands. */
export const FORMAT_COMMAND_TABLE: Readonly<
  Record<EditorFormatCommand, (editor: Editor, actions: FormatCommandActions) => unknown>
> = {
  format_heading: toggleHeading,
  format_bold: (editor) => editor.chain().focus().toggleBold().run(),
  format_italic: (editor) => editor.chain().focus().toggleItalic().run(),
  format_bullet_list: (editor) => editor.chain().focus().toggleBulletList().run(),
  format_ordered_list: (editor) => editor.chain().focus().toggleOrderedList().run(),
  format_task_list: (editor) => editor.chain().focus().toggleTaskList().run(),
  format_blockquote: (editor) => editor.chain().focus().toggleBlockquote().run(),
  format_link: (_editor, actions) => actions.insertLink(),
  format_image: (_editor, actions) => actions.insertImage(),
  format_insert_table: insertDefaultTable,
  format_table_add_row: (editor) => runTableCommand(editor, 'addRowAfter'),
  format_table_delete_row: (editor) => runTableCommand(editor, 'deleteRow'),
  format_table_add_column: (editor) => runTableCommand(editor, 'addColumnAfter'),
  format_table_delete_column: (editor) => runTableCommand(editor, 'deleteColumn'),
  format_table_delete: (editor) => runTableCommand(editor, 'deleteTable'),
};

/** Performs a Format menu command; ignored without a live editor. */
export function runFormatCommand(
  editor: Editor | null,
  command: EditorFormatCommand,
  actions: FormatCommandActions,
): void {
  if (!editor || editor.isDestroyed || !editor.isEditable) return;
  void FORMAT_COMMAND_TABLE[command](editor, actions);
}
