import { describe, expect, it } from 'vitest';
import { docToHtml, noteToHtmlDocument } from './docToHtml';
import { validateDocument } from './editorSchema';
import { htmlToDoc } from './htmlToDoc';
import { SeededRandom } from './seededRandom';
import type { EditorDocument, EditorMark, EditorNode } from './types';

const TEXT_ALPHABET = 'abcXYZ019 .,;:!?-_()[]{}<>&"\'/\\=#*+@%éßø✓€😀\n\t';
const MARKS: readonly EditorMark[] = [
  { type: 'bold' },
  { type: 'italic' },
  { type: 'strike' },
  { type: 'code' },
  { type: 'link', attrs: { href: 'https://example.com/a?b=1&c="2"' } },
  { type: 'link', attrs: { href: 'mailto:someone@example.com' } },
];

// Inline content as the reader gives it back: no empty text, and no two
// unmarked texts side by side (the page has no boundary between them).
function inline(rng: SeededRandom): EditorNode[] {
  const out: EditorNode[] = [];
  for (let n = rng.int(0, 5); n > 0; n--) {
    if (rng.chance(0.15)) {
      out.push({ type: 'hardBreak' });
      continue;
    }
    const text = rng.text(TEXT_ALPHABET, 1, 12);
    const marks: EditorMark[] = [];
    for (const mark of MARKS) {
      if (rng.chance(0.2) && !marks.some((m) => m.type === mark.type)) marks.push(mark);
    }
    const last = out[out.length - 1];
    if (marks.length === 0 && last?.type === 'text' && !last.marks) {
      last.text += text;
      continue;
    }
    out.push(marks.length > 0 ? { type: 'text', text, marks } : { type: 'text', text });
  }
  return out;
}

function paragraph(rng: SeededRandom): EditorNode {
  const content = inline(rng);
  return content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
}

// A document of the nodes and marks the HTML reader produces.
function randomDocument(rng: SeededRandom): EditorDocument {
  const blocks: EditorNode[] = [];
  for (let n = rng.int(1, 6); n > 0; n--) {
    switch (rng.int(0, 5)) {
      case 0: {
        const content = inline(rng);
        const attrs = { level: rng.int(1, 3) };
        blocks.push(
          content.length > 0 ? { type: 'heading', attrs, content } : { type: 'heading', attrs },
        );
        break;
      }
      case 1:
      case 2: {
        const items: EditorNode[] = [];
        for (let i = rng.int(1, 3); i > 0; i--)
          items.push({ type: 'listItem', content: [paragraph(rng)] });
        blocks.push({ type: rng.chance(0.5) ? 'bulletList' : 'orderedList', content: items });
        break;
      }
      case 3:
        blocks.push({ type: 'blockquote', content: [paragraph(rng)] });
        break;
      case 4: {
        const text = rng.text(TEXT_ALPHABET, 0, 20);
        blocks.push(
          text.length > 0
            ? { type: 'codeBlock', content: [{ type: 'text', text }] }
            : { type: 'codeBlock' },
        );
        break;
      }
      default:
        blocks.push(paragraph(rng));
    }
  }
  return { type: 'doc', content: blocks };
}

// The page writes the first mark innermost; reading gives the outermost first.
function asRead(node: EditorNode): EditorNode {
  const copy: EditorNode = { ...node };
  if (node.marks) copy.marks = [...node.marks].reverse();
  if (node.content) copy.content = node.content.map(asRead);
  return copy;
}

const READER_WARNING =
  /^(Removed <(script|style)> during import|Dropped an inline image reference during import \(external images are not fetched\)|Dropped unsafe link: .*)$/s;
// Relative links are read against an unreachable https host.
const isSafeLink = (href: string) =>
  ['http:', 'https:', 'mailto:'].includes(new URL(href, 'https://vexalune.invalid/').protocol);

function checkShape(doc: EditorDocument): void {
  expect(validateDocument(doc)).toEqual({ ok: true, errors: [] });
  expect(doc.content?.length).toBeGreaterThan(0);
  const visit = (node: EditorNode) => {
    if (node.type === 'text') expect(node.text?.length).toBeGreaterThan(0);
    if (node.type === 'heading') expect([1, 2, 3]).toContain(node.attrs?.level);
    for (const mark of node.marks ?? []) {
      if (mark.type === 'link') expect(isSafeLink(String(mark.attrs?.href))).toBe(true);
    }
    node.content?.forEach(visit);
  };
  doc.content?.forEach(visit);
}

describe('HTML export read back', () => {
  it('gives back every generated document', () => {
    for (let seed = 1; seed <= 200; seed++) {
      const doc = randomDocument(new SeededRandom(seed));
      const read = htmlToDoc(docToHtml(doc));
      expect(read.warnings, `seed ${seed}`).toEqual([]);
      expect(read.doc, `seed ${seed}`).toEqual(asRead(doc));
    }
  }, 60_000);

  it('reads the whole page of a note as its body under the title heading', () => {
    for (let seed = 1; seed <= 50; seed++) {
      const doc = randomDocument(new SeededRandom(seed));
      const page = noteToHtmlDocument('Title <&>', docToHtml(doc));
      const body = page.slice(page.indexOf('<body>') + 6, page.lastIndexOf('</body>'));
      const read = htmlToDoc(body).doc.content ?? [];
      expect(read[0], `seed ${seed}`).toEqual({
        type: 'heading',
        attrs: { level: 1 },
        content: [{ type: 'text', text: 'Title <&>' }],
      });
      expect(read.slice(1), `seed ${seed}`).toEqual(asRead(doc).content);
    }
  }, 60_000);
});

const JUNK_PIECES = [
  '<p>',
  '</p>',
  '<div>',
  '<h1>',
  '<h6>',
  '</h2>',
  '<ul>',
  '<ol>',
  '<li>',
  '</li>',
  '<blockquote>',
  '<pre>',
  '<code>',
  '<br>',
  '<b>',
  '<i>',
  '<em>',
  '</strong>',
  '<s>',
  '<del>',
  '<table><tr><td>',
  '<img src="x.png">',
  '<script>alert(1)</script>',
  '<style>p{}</style>',
  '<a href="javascript:x">',
  '<a href="https://e.com">',
  '<a href="/rel">',
  '<a href="">',
  '</a>',
  '<!--',
  '-->',
  '<![CDATA[',
  '&amp;',
  '&lt;',
  '&#0;',
  '&#x1F600;',
  '&bogus;',
  '<',
  '>',
  '"',
  "'",
  '=',
  'text',
  ' ',
  '\n',
  '\u0000',
  '\ud800',
  '<svg><script>x</script></svg>',
  '<math>',
  '<template>',
  '<iframe>',
  '<textarea>',
  '<noscript>',
  '<select><option>',
  '<body>',
  '</body>',
  '<html>',
  '<head>',
];

describe('HTML reading of junk', () => {
  it('gives a valid document and only its own warnings, never an exception', () => {
    for (let seed = 1; seed <= 300; seed++) {
      const rng = new SeededRandom(seed);
      let html = '';
      for (let n = rng.int(0, 40); n > 0; n--) {
        html += rng.chance(0.8) ? rng.pick(JUNK_PIECES) : rng.text(TEXT_ALPHABET, 1, 5);
      }
      const read = htmlToDoc(html);
      checkShape(read.doc);
      for (const warning of read.warnings) expect(warning, `seed ${seed}`).toMatch(READER_WARNING);
    }
  }, 60_000);

  it('reads a document of five hundred nested elements', () => {
    const html = '<div><b>'.repeat(250) + 'deep' + '</b></div>'.repeat(250);
    const read = htmlToDoc(html);
    checkShape(read.doc);
    expect(JSON.stringify(read.doc)).toContain('deep');
  }, 60_000);
});
