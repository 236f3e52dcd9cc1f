import type { EditorDocument, EditorNode } from '../../../src/domain/types';
import type { NotesRepository } from '../../../src/storage';

export interface FixtureNote {
  title: string;
  content: EditorDocument;
}

/** A new note as the library makes it: one empty paragraph. */
export function buildShortNote(): FixtureNote {
  return { title: '', content: { type: 'doc', content: [{ type: 'paragraph' }] } };
}

// A 1x1 PNG.
const PIXEL_PNG = Uint8Array.from(
  atob(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  ),
  (c) => c.charCodeAt(0),
);

const WORDS =
  'the quick brown fox jumps over a lazy dog while notes keep every thought in order'.split(' ');

function sentence(seed: number, words: number): string {
  const out: string[] = [];
  for (let i = 0; i < words; i += 1) out.push(WORDS[(seed * 7 + i * 3) % WORDS.length]!);
  return out.join(' ');
}

function paragraph(text: string): EditorNode {
  return { type: 'paragraph', content: [{ type: 'text', text }] };
}

function table(seed: number): EditorNode {
  const cell = (type: string, text: string): EditorNode => ({
    type,
    attrs: { colspan: 1, rowspan: 1, colwidth: null },
    content: [paragraph(text)],
  });
  const row = (r: number): EditorNode => ({
    type: 'tableRow',
    content: [0, 1, 2].map((c) =>
      cell(r === 0 ? 'tableHeader' : 'tableCell', sentence(seed + r + c, 3)),
    ),
  });
  return { type: 'table', content: [0, 1, 2, 3].map(row) };
}

/** About 1 MB of document JSON with 50 images (stored attachments) and 20 tables. */
export async function buildLongNote(repository: NotesRepository): Promise<FixtureNote> {
  const images: string[] = [];
  for (let i = 0; i < 50; i += 1) {
    const attachment = await repository.addAttachment({
      originalName: `pic-${i}.png`,
      mediaType: 'image/png',
      bytes: PIXEL_PNG,
    });
    images.push(attachment.id);
  }
  const blocks: EditorNode[] = [];
  let size = 0;
  let i = 0;
  while (size < 1_000_000) {
    const block = paragraph(sentence(i, 40));
    blocks.push(block);
    size += JSON.stringify(block).length;
    if (i % 60 === 30 && images.length > 0) {
      blocks.push({
        type: 'image',
        attrs: { attachmentId: images.shift()!, alt: `pic.png`, widthPercent: 50 },
      });
    }
    if (i % 150 === 75 && blocks.filter((b) => b.type === 'table').length < 20)
      blocks.push(table(i));
    i += 1;
  }
  for (const id of images)
    blocks.push({ type: 'image', attrs: { attachmentId: id, alt: 'pic.png', widthPercent: 50 } });
  while (blocks.filter((b) => b.type === 'table').length < 20) blocks.push(table(i++));
  return { title: 'Long note', content: { type: 'doc', content: blocks } };
}

function linked(text: string, href: string): EditorNode {
  const attrs = { href, target: '_blank', rel: 'noopener noreferrer nofollow', class: null };
  return { type: 'text', text, marks: [{ type: 'link', attrs }] };
}

/** Links of a safe and of two unsafe schemes, as stored documents may hold them. */
export function buildLinksNote(): FixtureNote {
  const content: EditorNode[] = [
    linked('safe', 'https://example.com/a'),
    { type: 'text', text: ' ' },
    linked('phone', 'tel:+15550100'),
    { type: 'text', text: ' ' },
    linked('file', 'file:///etc/passwd'),
  ];
  return { title: 'Links', content: { type: 'doc', content: [{ type: 'paragraph', content }] } };
}
