import type { DraftContent, EditorDocument } from './types';

/** The document a draft's content stands for. */
export function draftDocument(content: DraftContent): EditorDocument {
  return typeof content === 'function' ? content() : content;
}
