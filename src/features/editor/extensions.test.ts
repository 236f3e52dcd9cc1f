import { getSchema } from '@tiptap/core';
import { Node as DocNode, DOMParser as SchemaParser } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import {
  ATTRIBUTE_DEFAULTS,
  SUPPORTED_MARK_TYPES,
  SUPPORTED_NODE_TYPES,
} from '../../domain/editorSchema';
import { CHILD_TYPES, unshowableReason } from '../../domain/showableContent';
import { createEditorExtensions } from './extensions';

const schema = getSchema(createEditorExtensions());

function defaultsOf(type: {
  attrs: Record<string, { default?: unknown }>;
}): Record<string, unknown> {
  return Object.fromEntries(Object.entries(type.attrs).map(([name, attr]) => [name, attr.default]));
}

// Every node type a parent's content expression can reach.
function reachableChildren(typeName: string): string[] {
  const seen = new Set<string>();
  const visited = new Set<unknown>();
  const stack = [schema.nodes[typeName]!.contentMatch];
  while (stack.length > 0) {
    const match = stack.pop()!;
    if (visited.has(match)) continue;
    visited.add(match);
    for (let i = 0; i < match.edgeCount; i++) {
      const edge = match.edge(i);
      seen.add(edge.type.name);
      stack.push(edge.next);
    }
  }
  return [...seen].sort();
}

const text = (value: string, marks?: object[]) =>
  marks ? { type: 'text', text: value, marks } : { type: 'text', text: value };
const para = (...content: object[]) => ({ type: 'paragraph', content });

describe('editor schema', () => {
  it('lets each node hold exactly the children the document model names', () => {
    for (const type of SUPPORTED_NODE_TYPES)
      expect([...CHILD_TYPES[type]!].sort(), type).toEqual(reachableChildren(type));
  });

  it('keeps every part of a document the model says it can show', () => {
    const link = {
      type: 'link',
      attrs: { href: 'https://a.example', target: '_blank', rel: 'noopener', class: null },
    };
    const cell = { colspan: 2, rowspan: 1, colwidth: null };
    const doc = {
      type: 'doc',
      content: [
        { type: 'heading', attrs: { level: 3 }, content: [text('T', [{ type: 'bold' }])] },
        para(text('a', [{ type: 'italic' }, { type: 'strike' }]), { type: 'hardBreak' }),
        para(text('b', [link]), text('c', [{ type: 'code' }])),
        {
          type: 'orderedList',
          attrs: { start: 3, type: null },
          content: [{ type: 'listItem', content: [para(text('i')), { type: 'horizontalRule' }] }],
        },
        {
          type: 'taskList',
          content: [{ type: 'taskItem', attrs: { checked: true }, content: [para(text('t'))] }],
        },
        { type: 'blockquote', content: [{ type: 'codeBlock', attrs: { language: 'js' } }] },
        { type: 'image', attrs: { attachmentId: 'a1', alt: 'a.png', widthPercent: 50 } },
        {
          type: 'table',
          content: [
            {
              type: 'tableRow',
              content: [
                { type: 'tableHeader', attrs: cell, content: [para(text('h'))] },
                { type: 'tableCell', attrs: cell, content: [para(text('c'))] },
              ],
            },
          ],
        },
      ],
    };
    expect(unshowableReason(doc)).toBeNull();
    expect(DocNode.fromJSON(schema, doc).toJSON()).toEqual(doc);
  });

  it('holds exactly the node and mark types of the document model', () => {
    expect(new Set(Object.keys(schema.nodes))).toEqual(SUPPORTED_NODE_TYPES);
    expect(new Set(Object.keys(schema.marks))).toEqual(SUPPORTED_MARK_TYPES);
    expect(schema.marks.underline).toBeUndefined();
  });

  it('gives every node and mark exactly the attribute defaults of the model', () => {
    const types = [...Object.values(schema.nodes), ...Object.values(schema.marks)];
    const actual = Object.fromEntries(types.map((type) => [type.name, defaultsOf(type as never)]));
    const expected = Object.fromEntries(
      types.map((type) => [type.name, ATTRIBUTE_DEFAULTS[type.name] ?? {}]),
    );
    expect(actual).toEqual(expected);
  });

  it.each<[string, string, number]>([
    ['no width', '', 100],
    ['a width in range', ' data-width-percent="50"', 50],
    ['a width below the range', ' data-width-percent="10"', 25],
    ['a zero width', ' data-width-percent="0"', 25],
    ['a negative width', ' data-width-percent="-40"', 25],
    ['a width above the range', ' data-width-percent="250"', 100],
    ['a width that is not a number', ' data-width-percent="wide"', 100],
    ['an empty width', ' data-width-percent=""', 100],
  ])('reads an image with %s', (_name, width, expected) => {
    const element = document.createElement('div');
    element.innerHTML = `<img data-attachment-id="a1" alt="pic.png"${width}>`;
    const image = SchemaParser.fromSchema(schema).parse(element).firstChild!;
    expect(image.type.name).toBe('image');
    expect(image.attrs).toEqual({ attachmentId: 'a1', alt: 'pic.png', widthPercent: expected });
  });
});
