import { describe, expect, it } from 'vitest';
import { fixedClock } from './clock';
import { htmlToDoc } from './htmlToDoc';
import { sequentialIdSource } from './ids';
import { buildSeedLibrary } from './seed';
import { readableDocument, unshowableReason } from './showableContent';

const text = (value: string, marks?: object[]) =>
  marks ? { type: 'text', text: value, marks } : { type: 'text', text: value };
const para = (...content: object[]) =>
  content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
const doc = (...content: object[]) => ({ type: 'doc', content });

describe('content the editor cannot show as it is', () => {
  it.each<[string, unknown, string]>([
    ['a text', 'Three paragraphs of text', 'The content is not a document'],
    ['null', null, 'The content is not a document'],
    ['a list', [para(text('a'))], 'The content is not a document'],
    ['a root that is no document', para(text('a')), "The content's root is not a document"],
    [
      'an unknown mark',
      doc(para(text('plain '), text('marked', [{ type: 'highlight' }]))),
      'Unsupported mark type: highlight',
    ],
    [
      'an unknown node',
      doc(para(text('Hi '), { type: 'mention', attrs: { id: 'u1' } })),
      'Unsupported node type: mention',
    ],
    [
      'an unknown attribute',
      doc({ type: 'paragraph', attrs: { textAlign: 'center' }, content: [text('x')] }),
      'Unsupported attribute "textAlign" on node "paragraph"',
    ],
    [
      'an unknown attribute of a link',
      doc(para(text('x', [{ type: 'link', attrs: { href: 'https://a.example', title: 't' } }]))),
      'Unsupported attribute "title" on mark "link"',
    ],
    ['an empty text node', doc(para(text(''))), 'A text node without text'],
    [
      'a node where its parent holds none',
      doc({ type: 'listItem', content: [para(text('x'))] }),
      'A "doc" node cannot hold a "listItem" node',
    ],
    ['text straight in the document', doc(text('x')), 'A "doc" node cannot hold a "text" node'],
    [
      'content that is not a list',
      doc({ type: 'paragraph', content: 'x' }),
      'Node "paragraph" has content that is not a list',
    ],
    [
      'marks that are not a list',
      doc(para({ type: 'text', text: 'x', marks: { type: 'bold' } })),
      'Node "text" has marks that are not a list',
    ],
    ['a node without a type', doc({ content: [] }), 'A node without a type'],
  ])('%s', (_name, content, reason) => {
    expect(unshowableReason(content)).toBe(reason);
  });

  it.each<[string, object]>([
    ['the empty document', { type: 'doc', content: [{ type: 'paragraph' }] }],
    ['a document without content', { type: 'doc' }],
    [
      'every mark and attribute the editor writes',
      doc(
        { type: 'heading', attrs: { level: 2 }, content: [text('T', [{ type: 'bold' }])] },
        para(
          text('a', [{ type: 'italic' }, { type: 'strike' }]),
          { type: 'hardBreak' },
          text('b', [
            {
              type: 'link',
              attrs: {
                href: 'https://a.example',
                target: '_blank',
                rel: 'noopener noreferrer nofollow',
                class: null,
              },
            },
          ]),
        ),
        {
          type: 'taskList',
          content: [
            {
              type: 'taskItem',
              attrs: { checked: true },
              content: [
                para(text('t')),
                { type: 'taskList', content: [{ type: 'taskItem', content: [para()] }] },
              ],
            },
          ],
        },
        { type: 'codeBlock', attrs: { language: null }, content: [text('x = 1')] },
        { type: 'image', attrs: { attachmentId: 'a1', alt: 'a.png', widthPercent: 50 } },
        {
          type: 'table',
          content: [
            {
              type: 'tableRow',
              content: [
                {
                  type: 'tableHeader',
                  attrs: { colspan: 1, rowspan: 1, colwidth: null },
                  content: [para(text('h'))],
                },
              ],
            },
          ],
        },
      ),
    ],
  ])('shows %s as it is', (_name, content) => {
    expect(unshowableReason(content)).toBeNull();
    expect(readableDocument(content)).toBe(content);
  });

  it('shows every note of the demo library and documents read from HTML', () => {
    const seed = buildSeedLibrary(sequentialIdSource(), fixedClock(1));
    for (const note of seed.notes) expect(unshowableReason(note.content), note.title).toBeNull();
    const html = '<h3>T</h3><ul><li><p>a</p><ul><li>b</li></ul></li></ul><pre><code>c</code></pre>';
    expect(unshowableReason(htmlToDoc(html).doc)).toBeNull();
  });

  it('does not overflow on a document nested far deeper than the editor goes', () => {
    let node: object = para(text('deep'));
    for (let i = 0; i < 20000; i++) node = { type: 'blockquote', content: [node] };
    expect(unshowableReason(doc(node))).toBeNull();
    expect(unshowableReason(doc(node, { type: 'mention' }))).toBe('Unsupported node type: mention');
  });
});

describe('what the editor shows of such content, read-only', () => {
  it.each<[string, unknown, object]>([
    [
      'a text, one paragraph per line',
      'First\nSecond',
      doc(para(text('First')), para(text('Second'))),
    ],
    [
      'an unknown mark dropped, its text kept',
      doc(para(text('plain '), text('marked', [{ type: 'highlight' }, { type: 'bold' }]))),
      doc(para(text('plain '), text('marked', [{ type: 'bold' }]))),
    ],
    [
      'an unknown inline node as its text',
      doc(para(text('Hi '), { type: 'mention', content: [text('@ana')] })),
      doc(para(text('Hi '), text('@ana'))),
    ],
    [
      'an unknown block as paragraphs of its text',
      doc({ type: 'callout', content: [para(text('one')), para(text('two'))] }),
      doc(para(text('one')), para(text('two'))),
    ],
    [
      'unknown attributes dropped',
      doc({ type: 'paragraph', attrs: { textAlign: 'center' }, content: [text('x')] }),
      doc(para(text('x'))),
    ],
    ['nothing showable as one empty line', doc({ type: 'mention' }), doc(para())],
  ])('%s', (_name, content, shown) => {
    const readable = readableDocument(content);
    expect(readable).toEqual(shown);
    expect(unshowableReason(readable)).toBeNull();
  });
});
