import { describe, expect, it } from 'vitest';
import {
  derivePlainText,
  derivePreview,
  documentFromPlainText,
  emptyDocument,
  validateDocument,
} from './editorSchema';
import type { EditorDocument, EditorNode } from './types';

const p = (...content: EditorNode[]): EditorNode => ({ type: 'paragraph', content });
const t = (text: string): EditorNode => ({ type: 'text', text });
const d = (...content: EditorNode[]): EditorDocument => ({ type: 'doc', content });

function nested(depth: number): EditorDocument {
  // root at depth 0; the innermost node sits at `depth`
  let node: EditorNode = { type: 'paragraph' };
  for (let i = 1; i < depth; i++) node = { type: 'blockquote', content: [node] };
  return d(node);
}

describe('emptyDocument', () => {
  it('returns a fresh one-paragraph document on each call', () => {
    const a = emptyDocument();
    a.content!.push(p(t('x')));
    expect(emptyDocument()).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
  });
});

describe('documentFromPlainText', () => {
  it.each([
    ['first\r\n\r\nlast', d(p(t('first')), { type: 'paragraph' }, p(t('last')))],
    ['', d({ type: 'paragraph' })],
    ['  ', d(p(t('  ')))],
  ])('%j', (text, expected) => {
    expect(documentFromPlainText(text)).toEqual(expected);
  });
});

describe('derivePlainText', () => {
  const cell = (text: string): EditorNode => ({ type: 'tableCell', content: [p(t(text))] });
  it.each<[string, EditorDocument | undefined, string]>([
    ['nothing', undefined, ''],
    ['new note', emptyDocument(), ''],
    [
      'bullet list: one newline between items',
      d({
        type: 'bulletList',
        content: [
          { type: 'listItem', content: [p(t('a'))] },
          { type: 'listItem', content: [p(t('b'))] },
        ],
      }),
      'a\nb',
    ],
    [
      'hard break is one space, spaces around it collapse',
      d(p(t('one  '), { type: 'hardBreak' }, t('  two'))),
      'one two',
    ],
    [
      'table cells on their own lines',
      d({ type: 'table', content: [{ type: 'tableRow', content: [cell('A'), cell('B')] }] }),
      'A\nB',
    ],
    [
      'code keeps single newlines, blank lines collapse',
      d({ type: 'codeBlock', content: [t('x\n\n\ny\nz')] }),
      'x\ny\nz',
    ],
    [
      'tabs collapse; only the ends of the whole text are trimmed',
      d(p(t('\t a\t\tb ')), p(t('c'))),
      'a b \nc',
    ],
    [
      'text that is not a string contributes nothing',
      d(p({ type: 'text', text: 5 as unknown as string }, t('ok'))),
      'ok',
    ],
  ])('%s', (_name, doc, expected) => {
    expect(derivePlainText(doc)).toBe(expected);
  });

  it('survives documents nested far deeper than any stack allows', () => {
    expect(derivePlainText(nested(200000))).toBe('');
  });
});

describe('derivePreview', () => {
  it.each<[string, string, string]>([
    ['160 characters stay whole', 'a'.repeat(160), 'a'.repeat(160)],
    ['200 characters become 159 and an ellipsis', 'b'.repeat(200), `${'b'.repeat(159)}…`],
    [
      'trailing space before the cut is removed',
      `${'c'.repeat(158)} ${'d'.repeat(10)}`,
      `${'c'.repeat(158)}…`,
    ],
    ['whitespace runs and newlines become one space', '  a\n\n b\t c  ', 'a b c'],
    [
      'a surrogate pair is never cut in half',
      `${'e'.repeat(158)}😀${'f'.repeat(5)}`,
      `${'e'.repeat(158)}…`,
    ],
  ])('%s', (_name, text, expected) => {
    expect(derivePreview(text)).toBe(expected);
  });

  it('keeps a whole pair that fits before the cut', () => {
    expect(derivePreview(`${'e'.repeat(157)}😀${'f'.repeat(5)}`)).toBe(`${'e'.repeat(157)}😀…`);
  });
});

describe('validateDocument', () => {
  it.each<[string, unknown, string[]]>([
    ['not an object', 'doc', ['Document is not an object']],
    ['null', null, ['Document is not an object']],
    ['wrong root', { type: 'paragraph' }, ['Root node must be "doc", got "paragraph"']],
    ['root without type', {}, ['Root node must be "doc", got "undefined"']],
    ['root without content passes', { type: 'doc' }, []],
    ['depth 60 passes', nested(60), []],
    ['depth 61 fails', nested(61), ['Document nesting exceeds maximum depth']],
    [
      'unknown node and mark, in document order',
      d({ type: 'video' }, p({ type: 'text', text: 'x', marks: [{ type: 'underline' }] })),
      ['Unsupported node type: video', 'Unsupported mark type: underline'],
    ],
    [
      'node without a string type',
      d({ type: 7 } as unknown as EditorNode),
      ['Encountered a node without a string type'],
    ],
    [
      'child that is not an object',
      { type: 'doc', content: [null] },
      ['Encountered a node without a string type'],
    ],
    [
      'mark without a type',
      d(p({ type: 'text', text: 'x', marks: [{}] } as unknown as EditorNode)),
      ['Encountered a mark without a string type'],
    ],
    [
      'marks not a list',
      d(p({ type: 'text', text: 'x', marks: 'bold' } as unknown as EditorNode)),
      ['Node "text" has non-array marks'],
    ],
    [
      'content not a list',
      d({ type: 'paragraph', content: 'x' } as unknown as EditorNode),
      ['Node "paragraph" has non-array content'],
    ],
    ['attributes are not checked', d({ type: 'image' }), []],
  ])('%s', (_name, value, errors) => {
    const result = validateDocument(value);
    expect(result.errors).toEqual(errors);
    expect(result.ok).toBe(errors.length === 0);
  });
});
