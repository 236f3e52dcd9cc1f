import type { EditorDocument, EditorMark, EditorNode } from './types';

/** Small builders for documents written in code; each returns a new node. */

export function doc(...nodes: EditorNode[]): EditorDocument {
  return { type: 'doc', content: nodes };
}

export function textNode(text: string, marks: EditorMark[] = []): EditorNode {
  return marks.length > 0 ? { type: 'text', text, marks } : { type: 'text', text };
}

export function paragraph(...children: EditorNode[]): EditorNode {
  return children.length > 0 ? { type: 'paragraph', content: children } : { type: 'paragraph' };
}

export function heading(level: number, text: string): EditorNode {
  return { type: 'heading', attrs: { level }, content: [textNode(text)] };
}

export function bold(text: string): EditorNode {
  return textNode(text, [{ type: 'bold' }]);
}

export function italic(text: string): EditorNode {
  return textNode(text, [{ type: 'italic' }]);
}

function items(type: string, texts: string[]): EditorNode[] {
  return texts.map((text) => ({ type, content: [paragraph(textNode(text))] }));
}

export function bulletList(texts: string[]): EditorNode {
  return { type: 'bulletList', content: items('listItem', texts) };
}

export function orderedList(texts: string[]): EditorNode {
  return { type: 'orderedList', content: items('listItem', texts) };
}

export function taskList(entries: Array<{ text: string; checked: boolean }>): EditorNode {
  return {
    type: 'taskList',
    content: entries.map(({ text, checked }) => ({
      type: 'taskItem',
      attrs: { checked },
      content: [paragraph(textNode(text))],
    })),
  };
}

export function blockquote(text: string): EditorNode {
  return { type: 'blockquote', content: [paragraph(textNode(text))] };
}
