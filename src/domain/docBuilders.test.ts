import { describe, expect, it } from 'vitest';
import {
  blockquote,
  bold,
  bulletList,
  doc,
  heading,
  italic,
  orderedList,
  paragraph,
  taskList,
  textNode,
} from './docBuilders';

describe('document builders', () => {
  it.each<[string, unknown, unknown]>([
    ['empty paragraph has no content key', paragraph(), { type: 'paragraph' }],
    ['text without marks has no marks key', textNode('a'), { type: 'text', text: 'a' }],
    ['bold', bold('b'), { type: 'text', text: 'b', marks: [{ type: 'bold' }] }],
    ['italic', italic('i'), { type: 'text', text: 'i', marks: [{ type: 'italic' }] }],
    [
      'heading carries only its level',
      heading(2, 'H'),
      { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'H' }] },
    ],
    [
      'ordered list has no attrs',
      orderedList(['x']),
      {
        type: 'orderedList',
        content: [
          {
            type: 'listItem',
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'x' }] }],
          },
        ],
      },
    ],
    [
      'bullet list',
      bulletList(['x']),
      {
        type: 'bulletList',
        content: [
          {
            type: 'listItem',
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'x' }] }],
          },
        ],
      },
    ],
    [
      'task list',
      taskList([{ text: 'x', checked: true }]),
      {
        type: 'taskList',
        content: [
          {
            type: 'taskItem',
            attrs: { checked: true },
            content: [{ type: 'paragraph', content: [{ type: 'text', text: 'x' }] }],
          },
        ],
      },
    ],
    [
      'quote',
      blockquote('q'),
      {
        type: 'blockquote',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'q' }] }],
      },
    ],
    ['doc', doc(paragraph()), { type: 'doc', content: [{ type: 'paragraph' }] }],
  ])('%s', (_name, built, expected) => {
    expect(built).toEqual(expected);
  });
});
