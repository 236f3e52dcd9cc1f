import { getSchema } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { ATTRIBUTE_DEFAULTS, SUPPORTED_MARK_TYPES, SUPPORTED_NODE_TYPES } from '../../domain/editorSchema';
import { createEditorExtensions } from './extensions';

const schema = getSchema(createEditorExtensions());

function defaultsOf(spec: { attrs?: Record<string, { default?: unknown }> }): Record<string, unknown> {
  return Object.fromEntries(Object.entries(spec.attrs ?? {}).map(([name, attr]) => [name, attr.default]));
}

describe('editor schema', () => {
  it('holds exactly the node and mark types of the document model', () => {
    expect(new Set(Object.keys(schema.nodes))).toEqual(SUPPORTED_NODE_TYPES);
    expect(new Set(Object.keys(schema.marks))).toEqual(SUPPORTED_MARK_TYPES);
    expect(schema.marks.underline).toBeUndefined();
  });

  it('gives every node and mark exactly the attribute defaults of the model', () => {
    const types = [...Object.values(schema.nodes), ...Object.values(schema.marks)];
    const actual = Object.fromEntries(types.map((type) => [type.name, defaultsOf(type.spec as never)]));
    const expected = Object.fromEntries(types.map((type) => [type.name, ATTRIBUTE_DEFAULTS[type.name] ?? {}]));
    expect(actual).toEqual(expected);
  });
});
