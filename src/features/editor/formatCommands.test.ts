import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions } from './extensions';
import {
  dispatchEditorFormatCommand,
  EDITOR_FORMAT_COMMANDS,
  runFormatCommand,
  subscribeEditorFormatCommands,
  type EditorFormatCommand,
} from './formatCommands';
import { buildToolbarSlots, overflowMenuItems, splitToolbarSlots } from './EditorToolbar';
import { insertDroppedImages } from './insertDroppedImages';

const editors: Editor[] = [];
afterEach(() => {
  editors.splice(0).forEach((e) => e.destroy());
});

function editorWith(content: object): Editor {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: createEditorExtensions(),
    content,
  });
  editors.push(editor);
  return editor;
}

const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const actions = () => ({ insertLink: vi.fn(), insertImage: vi.fn() });

function tableDoc() {
  const cell = (type: string) => ({
    type,
    attrs: { colspan: 1, rowspan: 1, colwidth: null },
    content: [para('c')],
  });
  return {
    type: 'doc',
    content: [
      {
        type: 'table',
        content: [
          { type: 'tableRow', content: [cell('tableHeader'), cell('tableHeader')] },
          { type: 'tableRow', content: [cell('tableCell'), cell('tableCell')] },
        ],
      },
    ],
  };
}

function tableShape(editor: Editor): number[] {
  const rows: number[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'tableRow') rows.push(node.childCount);
    return true;
  });
  return rows;
}

describe('the Format menu commands', () => {
  it.each<[EditorFormatCommand, string, Record<string, unknown>?]>([
    ['format_heading', 'heading', { level: 2 }],
    ['format_bold', 'bold'],
    ['format_italic', 'italic'],
    ['format_bullet_list', 'bulletList'],
    ['format_ordered_list', 'orderedList'],
    ['format_task_list', 'taskList'],
    ['format_blockquote', 'blockquote'],
  ])('%s toggles %s on the selection', (command, name, attrs) => {
    const editor = editorWith({ type: 'doc', content: [para('hello')] });
    editor.commands.setTextSelection({ from: 1, to: 6 });
    runFormatCommand(editor, command, actions());
    expect(editor.isActive(name, attrs)).toBe(true);
    runFormatCommand(editor, command, actions());
    expect(editor.isActive(name, attrs)).toBe(false);
  });

  it('hands link and image to the editor’s prompt and picker', () => {
    const editor = editorWith({ type: 'doc', content: [para('x')] });
    const a = actions();
    runFormatCommand(editor, 'format_link', a);
    runFormatCommand(editor, 'format_image', a);
    expect(a.insertLink).toHaveBeenCalledOnce();
    expect(a.insertImage).toHaveBeenCalledOnce();
  });

  it('inserts a 3 × 3 table whose first row holds header cells', () => {
    const editor = editorWith({ type: 'doc', content: [para('x')] });
    runFormatCommand(editor, 'format_insert_table', actions());
    expect(tableShape(editor)).toEqual([3, 3, 3]);
    const table = editor.getJSON().content!.find((n) => n.type === 'table') as {
      content: Array<{ content: Array<{ type: string }> }>;
    };
    expect(table.content[0]!.content.map((c) => c.type)).toEqual([
      'tableHeader',
      'tableHeader',
      'tableHeader',
    ]);
    expect(table.content[1]!.content.map((c) => c.type)).toEqual([
      'tableCell',
      'tableCell',
      'tableCell',
    ]);
  });

  it.each<[EditorFormatCommand, number[]]>([
    ['format_table_add_row', [2, 2, 2]],
    ['format_table_delete_row', [2]],
    ['format_table_add_column', [3, 3]],
    ['format_table_delete_column', [1, 1]],
    ['format_table_delete', []],
  ])('%s inside a table gives rows of %j cells', (command, shape) => {
    const editor = editorWith(tableDoc());
    editor.commands.setTextSelection(3);
    runFormatCommand(editor, command, actions());
    expect(tableShape(editor)).toEqual(shape);
  });

  it('the table commands change nothing outside a table', () => {
    const editor = editorWith({ type: 'doc', content: [para('before'), ...tableDoc().content] });
    editor.commands.setTextSelection(2);
    const before = editor.getJSON();
    for (const command of EDITOR_FORMAT_COMMANDS.filter((c) => c.startsWith('format_table_'))) {
      runFormatCommand(editor, command, actions());
    }
    expect(editor.getJSON()).toEqual(before);
  });

  it('ignores commands without a live editor', () => {
    const editor = editorWith({ type: 'doc', content: [para('x')] });
    editor.destroy();
    expect(() => runFormatCommand(editor, 'format_bold', actions())).not.toThrow();
    expect(() => runFormatCommand(null, 'format_bold', actions())).not.toThrow();
  });
});

describe('subscribeEditorFormatCommands', () => {
  it('passes on the 15 ids and ignores anything else, until ended', () => {
    const seen: string[] = [];
    const end = subscribeEditorFormatCommands((c) => seen.push(c));
    dispatchEditorFormatCommand('format_bold');
    window.dispatchEvent(
      new CustomEvent('vexalune:editor-format', { detail: { command: 'format_underline' } }),
    );
    window.dispatchEvent(new CustomEvent('vexalune:editor-format', { detail: null }));
    window.dispatchEvent(
      new CustomEvent('vexalune:editor-format', { detail: { command: 'new_note' } }),
    );
    end();
    dispatchEditorFormatCommand('format_italic');
    expect(seen).toEqual(['format_bold']);
    expect(EDITOR_FORMAT_COMMANDS).toHaveLength(15);
  });
});

describe('toolbar slots', () => {
  const callbacks = { onInsertLink: () => undefined, onInsertImage: () => undefined };

  it('lists the slots in order, the table tools only inside a table', () => {
    const editor = editorWith({ type: 'doc', content: [para('x'), ...tableDoc().content] });
    editor.commands.setTextSelection(1);
    const ids = buildToolbarSlots(editor, callbacks).map((s) => s.id);
    expect(ids).toEqual([
      'undo',
      'redo',
      'div-history',
      'heading',
      'bold',
      'italic',
      'div-inline',
      'bullet',
      'ordered',
      'checklist',
      'quote',
      'div-blocks',
      'link',
      'image',
      'table',
    ]);
    editor.commands.setTextSelection(7);
    expect(
      buildToolbarSlots(editor, callbacks)
        .map((s) => s.id)
        .at(-1),
    ).toBe('table-tools');
  });

  it('drops trailing dividers and puts the table commands in the menu in place of "Table tools"', () => {
    const editor = editorWith({
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'b', marks: [{ type: 'bold' }] }] },
        ...tableDoc().content,
      ],
    });
    editor.commands.setTextSelection(2);
    const first = splitToolbarSlots(buildToolbarSlots(editor, callbacks), 3);
    const visible = first.visible;
    let overflow = first.overflow;
    expect(visible.map((s) => s.id)).toEqual(['undo', 'redo']);
    expect(overflowMenuItems(editor, overflow).map((i) => i.label)).toEqual([
      'Heading',
      'Bold ✓',
      'Italic',
      'Bulleted list',
      'Numbered list',
      'Checklist',
      'Quote',
      'Link',
      'Insert image',
      'Insert table',
    ]);
    editor.commands.setTextSelection(6);
    ({ overflow } = splitToolbarSlots(buildToolbarSlots(editor, callbacks), 15));
    const items = overflowMenuItems(editor, overflow);
    expect(items.map((i) => i.label)).toEqual([
      'Add row',
      'Remove row',
      'Add column',
      'Remove column',
      'Delete table',
    ]);
    expect(items.at(-1)!.danger).toBe(true);
  });

  it('without an editor the format buttons are disabled and stay out of the menu', () => {
    const { overflow } = splitToolbarSlots(buildToolbarSlots(null, callbacks), 0);
    expect(overflow.map((s) => s.id)).toEqual(['undo', 'redo', 'link', 'image', 'table']);
  });

  it('in a library that cannot be written every button is off and none is in the menu', () => {
    const slots = buildToolbarSlots(null, callbacks, true);
    expect(slots.filter((s) => s.kind === 'action' && !s.disabled)).toEqual([]);
    expect(splitToolbarSlots(slots, 0).overflow).toEqual([]);
  });
});

describe('insertDroppedImages', () => {
  const file = (name: string) => ({ name, mediaType: 'image/png', bytes: Uint8Array.of(1) });
  const imageIds = (editor: Editor) =>
    editor
      .getJSON()
      .content!.filter((n) => n.type === 'image')
      .map((n) => `${n.attrs!.attachmentId}:${n.attrs!.alt}`);

  it.each([
    ['the start of a line', 8, ['paragraph', 'image', 'image', 'image', 'paragraph']],
    ['the end of a line', 6, ['paragraph', 'image', 'image', 'image', 'paragraph']],
    ['the middle of a line', 3, ['paragraph', 'image', 'image', 'image', 'paragraph', 'paragraph']],
    ['the end of the note', 15, ['paragraph', 'paragraph', 'image', 'image', 'image']],
  ])('dropped at %s, keeps the images in order', async (_name, dropPos, blocks) => {
    const editor = editorWith({ type: 'doc', content: [para('first'), para('second')] });
    editor.commands.setTextSelection(1);
    let n = 0;
    const files = [file('a.png'), file('b.png'), file('c.png')];
    await insertDroppedImages(editor, files, dropPos, async () => `id${++n}`);
    expect(editor.getJSON().content!.map((node) => node.type)).toEqual(blocks);
    expect(imageIds(editor)).toEqual(['id1:a.png', 'id2:b.png', 'id3:c.png']);
  });

  it('leaves out an image that was not stored and goes on with the next', async () => {
    const editor = editorWith({ type: 'doc', content: [para('first'), para('second')] });
    const answers = [null, 'id2'];
    await insertDroppedImages(editor, [file('a.png'), file('b.png')], 8, async () =>
      answers.shift()!,
    );
    expect(imageIds(editor)).toEqual(['id2:b.png']);
    expect(editor.getJSON().content!.map((node) => node.type)).toEqual([
      'paragraph',
      'image',
      'paragraph',
    ]);
  });

  it('stops when the editor is destroyed during a wait', async () => {
    const editor = editorWith({ type: 'doc', content: [para('x')] });
    const add = vi.fn(async () => {
      editor.destroy();
      return 'id1';
    });
    await insertDroppedImages(editor, [file('a.png'), file('b.png')], 1, add);
    expect(add).toHaveBeenCalledOnce();
  });
});
