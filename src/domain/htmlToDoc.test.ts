import { afterEach, describe, expect, it, vi } from 'vitest';
import { htmlToDoc } from './htmlToDoc';
import type { EditorNode } from './types';

const p = (...content: EditorNode[]): EditorNode =>
  content.length ? { type: 'paragraph', content } : { type: 'paragraph' };
const t = (text: string, ...marks: string[]): EditorNode =>
  marks.length
    ? { type: 'text', text, marks: marks.map((type) => ({ type })) }
    : { type: 'text', text };
const li = (...content: EditorNode[]): EditorNode => ({
  type: 'listItem',
  content: [p(...content)],
});

describe('htmlToDoc', () => {
  it.each<[string, string, EditorNode[], string[]]>([
    ['empty text', '', [p()], []],
    [
      'top-level text then bold: two plain paragraphs',
      'hello <b>bold</b>',
      [p(t('hello ')), p(t('bold'))],
      [],
    ],
    [
      'whitespace-only text between blocks is dropped',
      '<p>a</p>\n  <p>b</p>',
      [p(t('a')), p(t('b'))],
      [],
    ],
    ['nested marks, outer first', '<p><b><i>x</i></b></p>', [p(t('x', 'bold', 'italic'))], []],
    [
      'mark aliases',
      '<p><strong>a</strong><em>b</em><del>c</del><strike>d</strike><s>e</s><code>f</code></p>',
      [
        p(
          t('a', 'bold'),
          t('b', 'italic'),
          t('c', 'strike'),
          t('d', 'strike'),
          t('e', 'strike'),
          t('f', 'code'),
        ),
      ],
      [],
    ],
    [
      'a mark already in force is not added twice',
      '<p><b>a<strong>b</strong></b></p>',
      [p(t('a', 'bold'), t('b', 'bold'))],
      [],
    ],
    [
      'headings limited to level 3',
      '<h1>a</h1><h5>b</h5>',
      [
        { type: 'heading', attrs: { level: 1 }, content: [t('a')] },
        { type: 'heading', attrs: { level: 3 }, content: [t('b')] },
      ],
      [],
    ],
    [
      'lists flatten nested lists into the item',
      '<ul><li>a<ul><li>b</li></ul></li><span>skip</span></ul><ol><li>c</li></ol>',
      [
        { type: 'bulletList', content: [li(t('a'), t('b'))] },
        { type: 'orderedList', content: [li(t('c'))] },
      ],
      [],
    ],
    [
      'list without items',
      '<ul></ul>',
      [{ type: 'bulletList', content: [{ type: 'listItem', content: [p()] }] }],
      [],
    ],
    [
      'quote flattens its blocks',
      '<blockquote><p>a</p><p>b</p></blockquote>',
      [{ type: 'blockquote', content: [p(t('a'), t('b'))] }],
      [],
    ],
    [
      'pre keeps its whole text',
      '<pre><b>x</b>\n  y</pre>',
      [{ type: 'codeBlock', content: [t('x\n  y')] }],
      [],
    ],
    ['empty pre', '<pre></pre>', [{ type: 'codeBlock' }], []],
    [
      'top-level br and hard breaks',
      '<br><p>a<br>b</p>',
      [p(), p(t('a'), { type: 'hardBreak' }, t('b'))],
      [],
    ],
    [
      'script in a paragraph removed with a warning',
      '<p>a<script>alert(1)</script></p>',
      [p(t('a'))],
      ['Removed <script> during import'],
    ],
    [
      'top-level style removed',
      '<style>p{}</style><p>a</p>',
      [p(t('a'))],
      ['Removed <style> during import'],
    ],
    [
      'inline image dropped with a warning',
      '<p>a<img src="https://x/y.png">b</p>',
      [p(t('a'), t('b'))],
      ['Dropped an inline image reference during import (external images are not fetched)'],
    ],
    ['top-level image dropped silently', '<img src="x.png">', [p()], []],
    [
      'unknown elements keep their text',
      '<span>a<u>b</u></span><table><tr><td>c</td></tr></table>',
      [p(t('a'), t('b')), p(t('c'))],
      [],
    ],
    ['comments give nothing', '<!-- c --><p>a</p>', [p(t('a'))], []],
    ['event handlers are never carried', '<p onclick="steal()">a</p>', [p(t('a'))], []],
  ])('%s', (_name, html, content, warnings) => {
    expect(htmlToDoc(html)).toEqual({ doc: { type: 'doc', content }, warnings });
  });

  it.each<[string, boolean]>([
    ['https://example.com', true],
    ['http://example.com', true],
    ['mailto:a@b.c', true],
    ['relative/page.html', true],
    ['#anchor', true],
    ['javascript:alert(1)', false],
    ['  JavaScript:alert(1)', false],
    ['data:text/html,x', false],
    ['vbscript:x', false],
    ['file:///etc/passwd', false],
    ['http://[bad', false],
  ])('link %j kept: %s', (href, safe) => {
    const result = htmlToDoc(`<p><a href="${href}">x</a></p>`);
    if (safe) {
      expect(result).toEqual({
        doc: {
          type: 'doc',
          content: [p({ type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href } }] })],
        },
        warnings: [],
      });
    } else {
      expect(result).toEqual({
        doc: { type: 'doc', content: [p(t('x'))] },
        warnings: [`Dropped unsafe link: ${href}`],
      });
    }
  });

  it('keeps marks in the order they were opened', () => {
    expect(htmlToDoc('<p><a href="https://a"><b>x</b></a></p>').doc.content).toEqual([
      p({
        type: 'text',
        text: 'x',
        marks: [{ type: 'link', attrs: { href: 'https://a' } }, { type: 'bold' }],
      }),
    ]);
  });

  describe('without an HTML parser', () => {
    afterEach(() => vi.unstubAllGlobals());
    it('strips tags and reads plain text, entities undecoded', () => {
      vi.stubGlobal('DOMParser', undefined);
      expect(htmlToDoc('<p>a &amp; b</p>\n<b>c</b>')).toEqual({
        doc: { type: 'doc', content: [p(t('a &amp; b')), p(t('c'))] },
        warnings: ['DOMParser unavailable; imported as plain text'],
      });
    });
  });
});
