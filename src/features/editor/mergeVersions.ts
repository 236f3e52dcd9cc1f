import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { ReplaceStep } from '@tiptap/pm/transform';

/**
 * The one replacement that turns `from` into `to`: everything between the
 * first and the last place where they differ.
 */
export function changeBetween(from: ProseMirrorNode, to: ProseMirrorNode): ReplaceStep | null {
  const start = from.content.findDiffStart(to.content);
  if (start === null) return null;
  const end = from.content.findDiffEnd(to.content);
  if (!end) return null;
  let { a: endFrom, b: endTo } = end;
  // A repeated run ("aa" to "aaa") lets both ends pass each other.
  const overlap = start - Math.min(endFrom, endTo);
  if (overlap > 0) {
    endFrom += overlap;
    endTo += overlap;
  }
  return new ReplaceStep(start, endFrom, to.slice(start, endTo));
}

/**
 * The step that brings the change from `base` to `stored` into `own`, a
 * version the user changed from the same `base`: null when there is nothing
 * to bring, `'overlap'` when both changed the same stretch of the document
 * (or the change does not fit), so that no one's text is chosen over the
 * other's. When both insert at one place, the stored text comes first and
 * the user's own after it, where the user's caret already is.
 */
export function stepToTakeIn(
  base: ProseMirrorNode,
  own: ProseMirrorNode,
  stored: ProseMirrorNode,
): ReplaceStep | 'overlap' | null {
  const theirs = changeBetween(base, stored);
  if (!theirs || own.eq(stored)) return null;
  const mine = changeBetween(base, own);
  let step = theirs;
  if (mine) {
    const map = mine.getMap();
    // Two replacements that meet would splice one word out of two ("maps"
    // to "caps" here and "mops" there); an insertion may meet anything.
    const inserts = theirs.from === theirs.to || mine.from === mine.to;
    const meet = theirs.to === mine.from || mine.to === theirs.from;
    if (meet && !inserts) return 'overlap';
    if (theirs.to <= mine.from) {
      step = new ReplaceStep(map.map(theirs.from, -1), map.map(theirs.to, -1), theirs.slice);
    } else if (mine.to <= theirs.from) {
      step = new ReplaceStep(map.map(theirs.from, 1), map.map(theirs.to, 1), theirs.slice);
    } else {
      return 'overlap';
    }
  }
  const result = step.apply(own);
  if (!result.doc) return 'overlap';
  try {
    result.doc.check();
  } catch {
    return 'overlap';
  }
  return step;
}
