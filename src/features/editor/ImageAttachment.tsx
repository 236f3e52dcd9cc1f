import { Node, mergeAttributes } from '@tiptap/core';
import type { Node as DocNode, ResolvedPos } from '@tiptap/pm/model';
import { GapCursor } from '@tiptap/pm/gapcursor';
import { Selection, type Transaction } from '@tiptap/pm/state';
import { ReactNodeViewRenderer } from '@tiptap/react';
import { ImageView } from './ImageView';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    imageAttachment: {
      /**
       * Inserts one image of an attachment, at full width, at the selection
       * (or at `at`), and leaves the selection just behind it.
       */
      insertAttachmentImage: (attachmentId: string, alt?: string | null, at?: number) => ReturnType;
    };
  }
}

/** A width read from HTML, limited to 25..100; anything that is not a finite number is 100. */
function readWidthPercent(raw: string | null): number {
  const value = raw === null || raw.trim() === '' ? Number.NaN : Number(raw);
  return Number.isFinite(value) ? Math.min(100, Math.max(25, value)) : 100;
}

/** The image node's JSON: an attachment id, never bytes, a path or a URL. */
export function imageNodeJson(attachmentId: string, alt: string | null) {
  return { type: 'image', attrs: { attachmentId, alt, widthPercent: 100 } };
}

const BEHIND_IMAGE = 'vexalune:behindImage';

/** The position right behind the image this transaction inserted, or null. */
export function positionBehindImage(tr: Transaction): number | null {
  const pos: unknown = tr.getMeta(BEHIND_IMAGE);
  return typeof pos === 'number' ? pos : null;
}

/**
 * The position right behind the image that the transaction's last step
 * inserted. An image put into the middle of a text block splits it; the
 * step then ends inside the block that took the rest of the text.
 */
function positionBehindInserted(tr: Transaction, stepsBefore: number): number | null {
  const step = tr.steps.length > stepsBefore ? tr.steps[tr.steps.length - 1] : undefined;
  if (!step) return null;
  let end = -1;
  step.getMap().forEach((_from, _to, _newFrom, newTo) => {
    end = newTo;
  });
  if (end < 0) return null;
  const $end = tr.doc.resolve(end);
  if ($end.nodeBefore?.type.name === 'image') return end;
  if ($end.depth > 0 && $end.parentOffset === 0) {
    const before = $end.before();
    if (tr.doc.resolve(before).nodeBefore?.type.name === 'image') return before;
  }
  return end;
}

/**
 * A caret just behind `pos`, never a selection of the node before it: a
 * selected image is replaced by the next key typed. Where no text follows,
 * the gap cursor stands there and typing starts a paragraph.
 */
export function selectionBehind(doc: DocNode, pos: number): Selection {
  const $pos = doc.resolve(pos);
  // The gap cursor's own test of a place it can stand; its typings leave it out.
  const gapAllowed = (GapCursor as unknown as { valid($pos: ResolvedPos): boolean }).valid;
  if (gapAllowed($pos)) return new GapCursor($pos);
  return Selection.findFrom($pos, 1, true) ?? Selection.near($pos, 1);
}

/**
 * An image refers to a library attachment by id; the bytes are looked up
 * when the image is shown. Its HTML form carries the id, so copying an image
 * between notes keeps the reference.
 */
export const ImageAttachment = Node.create({
  name: 'image',
  group: 'block',
  atom: true,
  draggable: true,

  addAttributes() {
    return {
      attachmentId: {
        default: null,
        parseHTML: (element) => element.getAttribute('data-attachment-id'),
        renderHTML: (attributes) =>
          attributes.attachmentId ? { 'data-attachment-id': String(attributes.attachmentId) } : {},
      },
      alt: {
        default: null,
        renderHTML: (attributes) => ({ alt: attributes.alt ?? '' }),
      },
      widthPercent: {
        default: 100,
        parseHTML: (element) => readWidthPercent(element.getAttribute('data-width-percent')),
        renderHTML: (attributes) => ({
          'data-width-percent': String(attributes.widthPercent ?? 100),
        }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'img[data-attachment-id]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['img', mergeAttributes(HTMLAttributes)];
  },

  addCommands() {
    return {
      insertAttachmentImage:
        (attachmentId, alt = null, at) =>
        ({ tr, commands }) => {
          const stepsBefore = tr.steps.length;
          const image = imageNodeJson(attachmentId, alt ?? null);
          const done =
            at === undefined ? commands.insertContent(image) : commands.insertContentAt(at, image);
          if (!done) return false;
          const behind = positionBehindInserted(tr, stepsBefore);
          if (behind !== null) {
            tr.setSelection(selectionBehind(tr.doc, behind));
            tr.setMeta(BEHIND_IMAGE, behind);
          }
          return true;
        },
    };
  },

  addNodeView() {
    return ReactNodeViewRenderer(ImageView);
  },
});
