import type { Editor } from '@tiptap/core';
import { useEffect } from 'react';
import { runFormatCommand, subscribeEditorFormatCommands } from './formatCommands';

/** Performs the native Format menu's commands on the editor while the pane is mounted. */
export function useEditorFormatMenu(
  editor: Editor | null,
  onInsertLink: () => void,
  onInsertImage: () => void | Promise<void>,
): void {
  useEffect(
    () =>
      subscribeEditorFormatCommands((command) =>
        runFormatCommand(editor, command, { insertLink: onInsertLink, insertImage: onInsertImage }),
      ),
    [editor, onInsertLink, onInsertImage],
  );
}
