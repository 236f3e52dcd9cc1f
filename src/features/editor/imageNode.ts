import { Node, mergeAttributes } from '@tiptap/core';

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
        parseHTML: (element) => {
          const value = Number(element.getAttribute('data-width-percent'));
          return Number.isFinite(value) && value > 0 ? Math.min(100, Math.max(25, value)) : 100;
        },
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
