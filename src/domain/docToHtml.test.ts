import { describe, expect, it } from 'vitest';
import { docToHtml, esc, noteToHtmlDocument } from './docToHtml';
import type { EditorDocument, EditorNode } from './types';

const d = (...content: EditorNode[]): EditorDocument => ({ type: 'doc', content });
const p = (...content: EditorNode[]): EditorNode => ({ type: 'paragraph', content });
const t = (text: string, marks?: EditorNode['marks']): EditorNode =>
  marks ? { type: 'text', text, marks } : { type: 'text', text };
const link = (href: unknown) => ({ type: 'link', attrs: { href } });
const image = (attrs: Record<string, unknown>): EditorNode => ({ type: 'image', attrs });

describe('esc', () => {
  it('escapes the four characters, ampersand first', () => {
    expect(esc('&lt; <a href="x">')).toBe('&amp;lt; &lt;a href=&quot;x&quot;&gt;');
  });
});

describe('docToHtml', () => {
  it.each<[string, EditorDocument, string]>([
    [
      'blocks joined by newlines, children by nothing',
      d(p(t('a'), t('b')), p()),
      '<p>ab</p>\n<p></p>',
    ],
    [
      'text is escaped',
      d(p(t('<script>alert("x")</script> & co'))),
      '<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co</p>',
    ],
    [
      'heading 5 becomes h3',
      d({ type: 'heading', attrs: { level: 5 }, content: [t('H')] }),
      '<h3>H</h3>',
    ],
    ['heading without level is h2', d({ type: 'heading', content: [t('H')] }), '<h2>H</h2>'],
    [
      'heading with a level that is not a number is h2',
      d({ type: 'heading', attrs: { level: 'big' }, content: [t('H')] }),
      '<h2>H</h2>',
    ],
    [
      'first mark innermost',
      d(p(t('x', [{ type: 'bold' }, { type: 'italic' }, { type: 'strike' }, { type: 'code' }]))),
      '<p><code><s><em><strong>x</strong></em></s></code></p>',
    ],
    [
      'safe link',
      d(p(t('x', [link('HTTPS://example.com/?a=1&b="2"')]))),
      '<p><a href="HTTPS://example.com/?a=1&amp;b=&quot;2&quot;" rel="noopener noreferrer">x</a></p>',
    ],
    [
      'mailto link',
      d(p(t('m', [link('mailto:a@b.c')]))),
      '<p><a href="mailto:a@b.c" rel="noopener noreferrer">m</a></p>',
    ],
    ['javascript link dropped, text kept', d(p(t('x', [link('javascript:alert(1)')]))), '<p>x</p>'],
    ['data link dropped', d(p(t('x', [link('data:text/html,<b>')]))), '<p>x</p>'],
    ['relative link dropped', d(p(t('x', [link('/local')]))), '<p>x</p>'],
    ['link without href dropped', d(p(t('x', [link(null)]))), '<p>x</p>'],
    ['unknown mark ignored', d(p(t('x', [{ type: 'underline' }]))), '<p>x</p>'],
    [
      'task items',
      d({
        type: 'taskList',
        content: [
          { type: 'taskItem', attrs: { checked: true }, content: [p(t('done'))] },
          { type: 'taskItem', attrs: { checked: false }, content: [p(t('todo'))] },
        ],
      }),
      '<ul data-type="taskList"><li data-type="taskItem"><input type="checkbox" disabled checked/> <p>done</p></li><li data-type="taskItem"><input type="checkbox" disabled /> <p>todo</p></li></ul>',
    ],
    [
      'ordered list without start or type',
      d({
        type: 'orderedList',
        attrs: { start: 3, type: 'a' },
        content: [{ type: 'listItem', content: [p(t('i'))] }],
      }),
      '<ol><li><p>i</p></li></ol>',
    ],
    [
      'code block escapes its text and drops marks',
      d({
        type: 'codeBlock',
        attrs: { language: 'js' },
        content: [t('a<b', [{ type: 'bold' }]), t('\n&')],
      }),
      '<pre><code>a&lt;b\n&amp;</code></pre>',
    ],
    [
      'rule, break, quote',
      d(
        { type: 'blockquote', content: [p(t('a'), { type: 'hardBreak' }, t('b'))] },
        { type: 'horizontalRule' },
      ),
      '<blockquote><p>a<br/>b</p></blockquote>\n<hr/>',
    ],
    [
      'table without spans',
      d({
        type: 'table',
        content: [
          {
            type: 'tableRow',
            content: [
              {
                type: 'tableHeader',
                attrs: { colspan: 2, rowspan: 1, colwidth: null },
                content: [p(t('H'))],
              },
              { type: 'tableCell', content: [p(t('C'))] },
            ],
          },
        ],
      }),
      '<table><tr><th><p>H</p></th><td><p>C</p></td></tr></table>',
    ],
    ['unknown node: its children unwrapped', d({ type: 'mystery', content: [t('x')] }), 'x'],
    ['a node named like an object key: unwrapped', d({ type: 'toString', content: [t('x')] }), 'x'],
  ])('%s', (_name, doc, html) => {
    expect(docToHtml(doc)).toBe(html);
  });

  describe('images take their source only from the map', () => {
    const map = new Map([['att-1', 'data:image/png;base64,AAAA']]);
    it.each<[string, Record<string, unknown>, string]>([
      [
        'mapped',
        { attachmentId: 'att-1', alt: 'a "b"', widthPercent: 100 },
        '<img src="data:image/png;base64,AAAA" alt="a &quot;b&quot;" data-attachment-id="att-1"/>',
      ],
      [
        'not in the map keeps its id and has no src',
        { attachmentId: 'att-2', alt: 'x' },
        '<img alt="x" data-attachment-id="att-2"/>',
      ],
      [
        'width 10 is limited in the data attribute only',
        { attachmentId: 'att-2', widthPercent: 10 },
        '<img alt="" data-attachment-id="att-2" data-width-percent="25" style="width:10%"/>',
      ],
      [
        'width 50',
        { attachmentId: 'att-2', widthPercent: 50 },
        '<img alt="" data-attachment-id="att-2" data-width-percent="50" style="width:50%"/>',
      ],
      ['no attrs', {}, '<img alt="" data-attachment-id=""/>'],
      [
        'an id that names an object property still has no source',
        { attachmentId: 'constructor' },
        '<img alt="" data-attachment-id="constructor"/>',
      ],
    ])('%s', (_name, attrs, html) => {
      expect(docToHtml(d(image(attrs)), map)).toBe(html);
      expect(docToHtml(d(image(attrs)), Object.fromEntries(map))).toBe(html);
    });

    it('never takes a source from the document itself', () => {
      const html = docToHtml(d(image({ attachmentId: 'x', src: 'https://tracker.example/p.gif' })));
      expect(html).not.toContain('tracker');
    });
  });
});

describe('noteToHtmlDocument', () => {
  it('frames the body with the escaped title', () => {
    expect(noteToHtmlDocument('a < b', '<p>x</p>')).toBe(
      [
        '<!doctype html>',
        '<html><head><meta charset="utf-8"><title>a &lt; b</title></head>',
        '<body>',
        '<h1>a &lt; b</h1>',
        '<p>x</p>',
        '</body></html>',
      ].join('\n'),
    );
  });

  it('names an untitled note "Untitled" in both places', () => {
    const page = noteToHtmlDocument('', '');
    expect(page).toContain('<title>Untitled</title>');
    expect(page).toContain('<h1>Untitled</h1>');
  });
});
