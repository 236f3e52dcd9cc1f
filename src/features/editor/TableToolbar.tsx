import type { Editor } from '@tiptap/core';
import type { MouseEvent } from 'react';
import type { MenuItem } from '../dialogs/ContextMenu';
import { isInTable, runTableCommand } from './formatCommands';

const TABLE_TOOLS = [
  { label: 'Add row', command: 'addRowAfter' },
  { label: 'Remove row', command: 'deleteRow' },
  { label: 'Add column', command: 'addColumnAfter' },
  { label: 'Remove column', command: 'deleteColumn' },
  { label: 'Delete table', command: 'deleteTable', danger: true },
] as const;

function keepSelection(event: MouseEvent): void {
  event.preventDefault();
}

/** The table buttons, shown only while the selection is inside a table. */
export function TableToolbar({ editor }: { editor: Editor | null }) {
  if (!editor || !isInTable(editor)) return null;
  return (
    <div className="table-toolbar" role="toolbar" aria-label="Table">
      {TABLE_TOOLS.map((tool) => (
        <button
          key={tool.command}
          type="button"
          className={'danger' in tool ? 'table-tool danger' : 'table-tool'}
          onMouseDown={keepSelection}
          onClick={() => runTableCommand(editor, tool.command)}
        >
          {tool.label}
        </button>
      ))}
    </div>
  );
}

/** The same five commands as menu items; none outside a table. */
export function tableToolbarOverflowItems(editor: Editor | null): MenuItem[] {
  if (!editor || !isInTable(editor)) return [];
  return TABLE_TOOLS.map((tool) => ({
    label: tool.label,
    onClick: () => runTableCommand(editor, tool.command),
    ...('danger' in tool ? { danger: true } : {}),
  }));
}
