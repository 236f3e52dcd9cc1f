import { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions } from './extensions';
import { insertDroppedImages } from './insertDroppedImages';

const editors: Editor[] = [];
afterEach(() => {
  editors.splice(0).forEach((e) => e.destroy());
});

function editorWith(content: object[]): Editor {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: createEditorExtensions(),
    content: { type: 'doc', content },
  });
  editors.push(editor);
  return editor;
}

const para = (text?: string) =>
  text ? { type: 'paragraph', content: [{ type: 'text', text }] } : { type: 'paragraph' };
const image = (id: string) => ({
  type: 'image',
  attrs: { attachmentId: id, alt: `${id}.png`, widthPercent: 100 },
});

// What a key does in the view: text replaces the selection, whatever it is.
function typeKeys(editor: Editor, text: string): void {
  for (const key of text) editor.view.dispatch(editor.state.tr.insertText(key));
}

// The document as block types with their text or image id.
function blocks(editor: Editor): string[] {
  return editor.state.doc.children.map((node) =>
    node.type.name === 'image'
      ? `image ${String(node.attrs.attachmentId)}`
      : `${node.type.name} ${node.textContent}`.trim(),
  );
}

describe('an inserted image and the next key', () => {
  it.each<[string, object[], number, string[]]>([
    [
      'into an empty line closing the note',
      [para('Before'), para()],
      9,
      ['paragraph Before', 'image a', 'paragraph Next'],
    ],
    [
      'at the end of a line followed by another',
      [para('Before'), para('After')],
      7,
      ['paragraph Before', 'image a', 'paragraph NextAfter'],
    ],
    [
      'in the middle of a line',
      [para('BeforeAfter')],
      7,
      ['paragraph Before', 'image a', 'paragraph NextAfter'],
    ],
    [
      'in front of another image',
      [para(), image('old')],
      1,
      ['image a', 'paragraph Next', 'image old'],
    ],
  ])('typing after an image inserted %s goes behind it', (_name, content, at, expected) => {
    const editor = editorWith(content);
    editor.commands.setTextSelection(at);
    expect(editor.commands.insertAttachmentImage('a', 'a.png')).toBe(true);
    expect(editor.state.selection).not.toBeInstanceOf(NodeSelection);
    typeKeys(editor, 'Next');
    expect(blocks(editor)).toEqual(expected);
  });

  it('a second insertion adds a second image behind the first', () => {
    const editor = editorWith([para('Before'), para()]);
    editor.commands.setTextSelection(9);
    editor.commands.insertAttachmentImage('a', 'a.png');
    editor.commands.insertAttachmentImage('b', 'b.png');
    typeKeys(editor, 'Next');
    expect(blocks(editor)).toEqual(['paragraph Before', 'image a', 'image b', 'paragraph Next']);
  });

  it('inside a list item, typing stays in the item behind the image', () => {
    const editor = editorWith([
      { type: 'bulletList', content: [{ type: 'listItem', content: [para('Item')] }] },
    ]);
    editor.commands.setTextSelection(7);
    editor.commands.insertAttachmentImage('a', 'a.png');
    typeKeys(editor, 'Next');
    const item = editor.state.doc.firstChild!.firstChild!;
    expect(item.children.map((n) => `${n.type.name} ${n.textContent}`.trim())).toEqual([
      'paragraph Item',
      'image',
      'paragraph Next',
    ]);
  });

  it('dropped images keep their order and the next key goes behind the last one', async () => {
    const editor = editorWith([para('Before'), para()]);
    let n = 0;
    const file = (name: string) => ({ name, mediaType: 'image/png', bytes: Uint8Array.of(1) });
    await insertDroppedImages(editor, [file('x.png'), file('y.png')], 9, async () => `id${++n}`);
    expect(editor.state.selection).not.toBeInstanceOf(NodeSelection);
    typeKeys(editor, 'Next');
    expect(blocks(editor)).toEqual([
      'paragraph Before',
      'image id1',
      'image id2',
      'paragraph Next',
    ]);
  });
});
