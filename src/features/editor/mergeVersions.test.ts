import { getSchema } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { createEditorExtensions } from './extensions';
import { changeBetween, stepToTakeIn } from './mergeVersions';

const schema = getSchema(createEditorExtensions());

// "# text" is a heading, any other string a paragraph.
function doc(...blocks: string[]): ProseMirrorNode {
  return schema.nodeFromJSON({
    type: 'doc',
    content: blocks.map((b) => {
      const heading = b.startsWith('# ');
      const text = heading ? b.slice(2) : b;
      return {
        type: heading ? 'heading' : 'paragraph',
        ...(heading ? { attrs: { level: 1 } } : {}),
        ...(text ? { content: [{ type: 'text', text }] } : {}),
      };
    }),
  });
}

const blocksOf = (node: ProseMirrorNode) =>
  node.children.map((b) => (b.type.name === 'heading' ? `# ${b.textContent}` : b.textContent));

const BASE = ['Packing list', 'boots and maps', 'The end'];

describe('taking a stored version into an edited document', () => {
  it.each<[string, string[], string[], string[] | 'overlap' | null]>([
    [
      'their text at the end, mine in the first block',
      ['Packing XYZlist', 'boots and maps', 'The end'],
      ['Packing list', 'boots and maps', 'The end, written elsewhere'],
      ['Packing XYZlist', 'boots and maps', 'The end, written elsewhere'],
    ],
    [
      'nothing of mine',
      BASE,
      ['Packing list', 'boots', 'The end'],
      ['Packing list', 'boots', 'The end'],
    ],
    ['nothing of theirs', ['Packing list!', 'boots and maps', 'The end'], BASE, null],
    ['the same change on both sides', ['Packing lists', 'boots'], ['Packing lists', 'boots'], null],
    [
      'both at the same place: theirs first, mine after it where my caret is',
      ['Packing list', 'boots and mapsMINE', 'The end'],
      ['Packing list', 'boots and mapsTHEIRS', 'The end'],
      ['Packing list', 'boots and mapsTHEIRSMINE', 'The end'],
    ],
    [
      'both changed one word',
      ['Packing list', 'boots and caps', 'The end'],
      ['Packing list', 'boots and mops', 'The end'],
      'overlap',
    ],
    [
      'they removed the block I typed in',
      ['Packing list', 'boots and many maps', 'The end'],
      ['Packing list', 'The end'],
      'overlap',
    ],
    [
      'a new block of theirs after mine',
      ['Packing list', 'boots, maps', 'The end'],
      ['Packing list', 'boots and maps', 'The end', 'Added'],
      ['Packing list', 'boots, maps', 'The end', 'Added'],
    ],
    [
      'my deletion just before their insertion',
      ['Packing list', 'boots and ', 'The end'],
      ['Packing list', 'boots and maps, water', 'The end'],
      ['Packing list', 'boots and , water', 'The end'],
    ],
    [
      'their block made a heading while I typed below it',
      ['Packing list', 'boots and maps', 'The very end'],
      ['# Packing list', 'boots and maps', 'The end'],
      ['# Packing list', 'boots and maps', 'The very end'],
    ],
    [
      'a block of mine split in two before their change',
      ['Pack', 'ing list', 'boots and maps', 'The end'],
      ['Packing list', 'boots and maps', 'The End'],
      ['Pack', 'ing list', 'boots and maps', 'The End'],
    ],
  ])('%s', (_name, own, stored, expected) => {
    const ownDoc = doc(...own);
    const step = stepToTakeIn(doc(...BASE), ownDoc, doc(...stored));
    if (expected === null || expected === 'overlap') {
      expect(step).toBe(expected);
      return;
    }
    expect(step).not.toBeNull();
    expect(step).not.toBe('overlap');
    const merged = (step as Exclude<typeof step, null | 'overlap'>).apply(ownDoc).doc!;
    expect(blocksOf(merged)).toEqual(expected);
  });

  it('the change between two versions turns the one into the other', () => {
    for (const [from, to] of [
      [BASE, ['Packing list', 'boots and maps', 'The end', '']],
      [BASE, ['aaa', 'boots and maps']],
      [['aa'], ['aaa']],
      [['aaa'], ['aa']],
      [BASE, ['']],
    ]) {
      const a = doc(...from!);
      const b = doc(...to!);
      const step = changeBetween(a, b);
      expect(step?.apply(a).doc?.eq(b), JSON.stringify([from, to])).toBe(true);
    }
  });
});
