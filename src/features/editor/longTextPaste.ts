import type { Editor as TiptapEditor } from '@tiptap/core';
import { Fragment, Slice, type Mark, type Schema } from '@tiptap/pm/model';
import { TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

/**
 * Plain text at least this long is pasted a part per frame: parsed and laid
 * out at once, megabytes of it would hold the window for seconds.
 */
export const LONG_PASTE_CHARS = 100_000;

/** A run of the text: its start begins a new line unless it carries on the one before. */
export interface PastePiece {
  text: string;
  newLine: boolean;
}

// The line breaks of a plain-text paste: a run of them counts as one, as
// the editor's own plain-text paste reads them.
const LINE_BREAKS = /(?:\r\n?|\n)+/;

/**
 * The text in pieces of at most `size` characters, each line whole where it
 * fits; the first piece carries on the line at the caret.
 */
export function pastePieces(text: string, size: number): PastePiece[] {
  const pieces: PastePiece[] = [];
  text.split(LINE_BREAKS).forEach((line, index) => {
    let newLine = index > 0;
    for (let at = 0; at === 0 || at < line.length; at += size) {
      pieces.push({ text: line.slice(at, at + size), newLine });
      newLine = false;
    }
  });
  return pieces;
}

/**
 * The paragraphs of some pieces as an open slice: its first paragraph joins
 * the block where it is inserted and its last one takes the rest of that
 * block, as the editor's own paste of the whole text would.
 */
export function piecesSlice(schema: Schema, pieces: PastePiece[], marks: readonly Mark[]): Slice {
  const lines = [''];
  for (const piece of pieces) {
    if (piece.newLine) lines.push(piece.text);
    else lines[lines.length - 1] += piece.text;
  }
  const paragraph = schema.nodes.paragraph!;
  const blocks = lines.map((line) =>
    paragraph.create(null, line ? schema.text(line, marks) : undefined),
  );
  return new Slice(Fragment.from(blocks), 1, 1);
}

// How many characters go in per frame: sized so that a frame takes about
// TARGET_FRAME_MS. The first part is small, since laying out text whose
// spaces are kept is slow in some engines (WebKitGTK: about 0.3 ms a line);
// the parts then grow while the frames stay short.
const FIRST_PART = 8_192;
const SMALLEST_PART = 8_192;
const LARGEST_PART = 262_144;
const TARGET_FRAME_MS = 150;

/**
 * Pastes a long plain text a part per animation frame, where the selection
 * was, as one paste: one undo step, the paste rules applied to each part, the
 * caret following the end unless the user moved it. Typing meanwhile goes
 * where the user types. Should the editor go away first, the rest goes in at
 * once, so that the text arrives whole. Resolves once every part is in.
 */
export function pasteLongText(editor: TiptapEditor, text: string): Promise<void> {
  let done = () => {};
  const finished = new Promise<void>((resolve) => (done = resolve));
  const view: EditorView = editor.view;
  const { $from } = view.state.selection;
  const inCode = Boolean($from.parent.type.spec.code);
  const marks = inCode ? [] : $from.marks();
  const normalized = inCode ? text.replace(/\r\n?/g, '\n') : text;

  let rest = normalized;
  let first = true;
  // Where the next part goes; kept in place through other transactions.
  let at = view.state.selection.from;
  let size = FIRST_PART;
  let lastFrame = 0;
  let ours = false;

  const follow = ({ transaction }: { transaction: Transaction }) => {
    if (!ours) at = transaction.mapping.map(at, 1);
  };

  // The next part of the text, cut after a line end where one is near (and
  // after the whole run of line breaks there, which reads as one break).
  const takePart = (): string => {
    if (rest.length <= size) {
      const all = rest;
      rest = '';
      return all;
    }
    let end = rest.lastIndexOf('\n', size);
    if (inCode || end < size / 2) end = size;
    while (end < rest.length && (rest[end] === '\n' || rest[end] === '\r')) end += 1;
    const part = rest.slice(0, end);
    rest = rest.slice(end);
    return part;
  };

  const insert = (part: string) => {
    const state = view.state;
    const tr = state.tr;
    const caretFollows = state.selection.empty && state.selection.from === at;
    if (inCode) {
      if (first) tr.replaceSelectionWith(state.schema.text(part), false);
      else tr.insertText(part, at);
    } else {
      // A part carries on the line where the one before ended: that one
      // ended in the new line its last break opened, or mid-line.
      const slice = piecesSlice(state.schema, pastePieces(part, LARGEST_PART), marks);
      if (first) tr.replaceSelection(slice);
      else tr.replace(at, at, slice);
    }
    const end = first ? tr.selection.from : tr.mapping.map(at, 1);
    const start = first ? tr.mapping.map(state.selection.from, -1) : at;
    if (caretFollows || first) tr.setSelection(TextSelection.create(tr.doc, end)).scrollIntoView();
    // The paste rules look at this part alone: told only that it is a paste,
    // each of them would compare the whole document with the one before.
    tr.setMeta('paste', true).setMeta('applyPasteRules', {
      from: start,
      text: ' '.repeat(end - start),
    });
    // The parts after the first join its undo step.
    if (!first) tr.setMeta('appendedTransaction', tr);
    ours = true;
    try {
      view.dispatch(tr);
    } finally {
      ours = false;
    }
    at = end;
    first = false;
  };

  const finish = () => {
    editor.off('transaction', follow);
    editor.off('destroy', flush);
    done();
  };
  const flush = () => {
    if (rest === '' || editor.isDestroyed) return finish();
    const all = rest;
    rest = '';
    insert(all);
    finish();
  };

  const step = (now: number) => {
    if (editor.isDestroyed) return finish();
    if (lastFrame > 0) {
      const scale = Math.min(2, Math.max(0.5, TARGET_FRAME_MS / Math.max(1, now - lastFrame)));
      size = Math.min(LARGEST_PART, Math.max(SMALLEST_PART, Math.round(size * scale)));
    }
    lastFrame = now;
    insert(takePart());
    if (rest === '') finish();
    else requestAnimationFrame(step);
  };

  editor.on('transaction', follow);
  editor.on('destroy', flush);
  step(0);
  return finished;
}
