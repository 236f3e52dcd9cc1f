import { getSchema } from '@tiptap/core';
import { DOMParser as SchemaParser } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import {
  ATTRIBUTE_DEFAULTS,
  SUPPORTED_MARK_TYPES,
  SUPPORTED_NODE_TYPES,
} from '../../domain/editorSchema';
import { createEditorExtensions } from './extensions';

const schema = getSchema(createEditorExtensions());

function defaultsOf(type: {
  attrs: Record<string, { default?: unknown }>;
}): Record<string, unknown> {
  return Object.fromEntries(Object.entries(type.attrs).map(([name, attr]) => [name, attr.default]));
}

describe('editor schema', () => {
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
