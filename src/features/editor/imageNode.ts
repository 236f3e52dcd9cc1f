import { Node, mergeAttributes } from '@tiptap/core';

/** A width read from HTML, limited to 25..100; anything that is not a finite number is 100. */
function readWidthPercent(raw: string | null): number {
  const value = raw === null || raw.trim() === '' ? Number.NaN : Number(raw);
  return Number.isFinite(value) ? Math.min(100, Math.max(25, value)) : 100;
}

/**
 * An image refers to a library attachment by id, never by a path or URL;
 * the bytes are looked up when the image is shown.
 */
export const AttachmentImage = Node.create({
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
      alt: { default: null },
      widthPercent: {
        default: 100,
        parseHTML: (element) => readWidthPercent(element.getAttribute('data-width-percent')),
        renderHTML: (attributes) => ({ 'data-width-percent': String(attributes.widthPercent) }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'img[data-attachment-id]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['img', mergeAttributes(HTMLAttributes)];
  },
});
