import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions } from './extensions';
import { pasteLongText, pastePieces } from './longTextPaste';

const editors: Editor[] = [];
let frames = 0;

beforeEach(() => {
  frames = 0;
  vi.stubGlobal('requestAnimationFrame', (step: FrameRequestCallback) => {
    frames += 1;
    return setTimeout(() => step(performance.now()), 0);
  });
  // The paste rules make a paste event of their own, which jsdom lacks.
  class TestDataTransfer {
    private readonly data = new Map<string, string>();
    setData(type: string, value: string) {
      this.data.set(type, value);
    }
    getData(type: string) {
      return this.data.get(type) ?? '';
    }
  }
  vi.stubGlobal('DataTransfer', TestDataTransfer);
  vi.stubGlobal(
    'ClipboardEvent',
    class extends Event {
      readonly clipboardData: TestDataTransfer | null;
      constructor(type: string, init?: { clipboardData?: TestDataTransfer }) {
        super(type);
        this.clipboardData = init?.clipboardData ?? null;
      }
    },
  );
});
afterEach(() => {
  editors.splice(0).forEach((e) => e.destroy());
  vi.unstubAllGlobals();
});

const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });

// "before|after" with the caret at the bar, in a paragraph between two others.
function editorAtCaret(): Editor {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: createEditorExtensions(),
    content: { type: 'doc', content: [para('first'), para('beforeafter'), para('last')] },
  });
  editors.push(editor);
  const at = 7 + 1 + 'before'.length;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at)));
  return editor;
}

async function pastedInParts(text: string): Promise<Editor> {
  const editor = editorAtCaret();
  await pasteLongText(editor, text);
  return editor;
}

const lines = (count: number, length: number) =>
  Array.from({ length: count }, (_, i) => `${i} ${'w'.repeat(length)}`);

describe('a long text pasted a part per frame', () => {
  const cases: [string, string][] = [
    ['many lines', lines(4000, 30).join('\n')],
    ['runs of breaks, CR LF and CR', lines(6000, 20).join('\r\n\n\n') + '\rend'],
    ['leading and trailing breaks', `\n\n${lines(4000, 40).join('\n')}\n`],
    ['one line longer than any part', 'x'.repeat(300_000)],
    ['long lines and short', [...lines(50, 20_000), ...lines(500, 5)].join('\n')],
  ];
  it.each(cases)('%s: the same document as the whole paste at once', async (_name, text) => {
    const whole = editorAtCaret();
    whole.view.pasteText(text, new Event('paste') as ClipboardEvent);
    const parts = await pastedInParts(text);
    expect(frames).toBeGreaterThan(1);
    expect(parts.getJSON()).toEqual(whole.getJSON());
    // The caret ends behind the pasted text, as after the whole paste.
    expect(parts.state.selection.from).toBe(whole.state.selection.from);
  });

  it('is one undo step', async () => {
    const editor = await pastedInParts(lines(3000, 30).join('\n'));
    const before = editorAtCaret().getJSON();
    expect(editor.getJSON()).not.toEqual(before);
    editor.commands.undo();
    expect(editor.getJSON()).toEqual(before);
  });

  it('keeps what the user types meanwhile, and goes on where the text ends', async () => {
    const editor = editorAtCaret();
    const text = lines(3000, 30).join('\n');
    const pasted = pasteLongText(editor, text);
    // Typed at the start of the note while the parts go in.
    editor.view.dispatch(editor.state.tr.insertText('typed ', 1));
    await pasted;
    const whole = editorAtCaret();
    whole.view.pasteText(text, new Event('paste') as ClipboardEvent);
    whole.view.dispatch(whole.state.tr.insertText('typed ', 1));
    expect(editor.getJSON()).toEqual(whole.getJSON());
  });

  it('puts the rest in at once when the editor goes away first', async () => {
    const editor = editorAtCaret();
    const text = lines(3000, 30).join('\n');
    const seen: string[] = [];
    editor.on('update', () => seen.push(editor.getText()));
    const pasted = pasteLongText(editor, text);
    editor.destroy();
    await pasted;
    expect(seen.at(-1)).toContain(`2999 ${'w'.repeat(30)}after`);
  });
});

describe('pastePieces', () => {
  it('cuts long lines, keeps short ones whole and reads a run of breaks as one', () => {
    expect(pastePieces('ab\n\ncdefg\r\nh', 3)).toEqual([
      { text: 'ab', newLine: false },
      { text: 'cde', newLine: true },
      { text: 'fg', newLine: false },
      { text: 'h', newLine: true },
    ]);
    expect(pastePieces('', 3)).toEqual([{ text: '', newLine: false }]);
    expect(pastePieces('\n', 3)).toEqual([
      { text: '', newLine: false },
      { text: '', newLine: true },
    ]);
  });
});
