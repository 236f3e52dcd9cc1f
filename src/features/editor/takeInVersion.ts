import type { Editor as TiptapEditor } from '@tiptap/core';
import type { EditorDocument } from '../../domain/types';
import { stepToTakeIn } from './mergeVersions';
import type { IncomingOutcome, IncomingVersion } from './types';

/** Marks the transaction that brings a stored version in: it is no edit of the user's. */
export const TAKEN_IN = 'vexalune:taken-in';

/** The title after both changes, or null when both changed it differently. */
function mergedTitle(base: string, own: string, stored: string): string | null {
  if (own === base || own === stored) return stored;
  if (stored === base) return own;
  return null;
}

/**
 * Brings a newer stored version into the editor as one transaction, so the
 * selection (mapped over the change), the focus and the undo history stay,
 * and keeps the user's own changes since `incoming.base` on top of it.
 */
export function takeInVersion(
  editor: TiptapEditor,
  ownTitle: string,
  incoming: IncomingVersion,
): IncomingOutcome {
  const { schema } = editor;
  let stored;
  let step;
  try {
    stored = schema.nodeFromJSON(incoming.stored.content);
    step = stepToTakeIn(schema.nodeFromJSON(incoming.base.content), editor.state.doc, stored);
  } catch {
    // A document this editor cannot read is never merged into.
    return { kind: 'kept' };
  }
  const title = mergedTitle(incoming.base.title, ownTitle, incoming.stored.title);
  if (step === 'overlap' || title === null) return { kind: 'kept' };
  if (step) {
    const tr = editor.state.tr.step(step).setMeta('addToHistory', false).setMeta(TAKEN_IN, true);
    editor.view.dispatch(tr);
  }
  const doc = editor.state.doc;
  const own = title !== incoming.stored.title || !doc.eq(stored);
  return { kind: 'taken', title, content: doc.toJSON() as EditorDocument, own };
}
