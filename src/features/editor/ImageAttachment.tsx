import { Node, mergeAttributes } from '@tiptap/core';
import { ReactNodeViewRenderer } from '@tiptap/react';
import { ImageView } from './ImageView';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    imageAttachment: {
      /** Inserts one image of an attachment, at full width, at the selection. */
      insertAttachmentImage: (attachmentId: string, alt?: string | null) => ReturnType;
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
        (attachmentId, alt = null) =>
        ({ commands }) =>
          commands.insertContent(imageNodeJson(attachmentId, alt ?? null)),
    };
  },

  addNodeView() {
    return ReactNodeViewRenderer(ImageView);
  },
});
