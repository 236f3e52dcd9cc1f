import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EditorDocument, Note } from '../../domain/types';
import { Editor } from './Editor';
import { dispatchEditorFormatCommand } from './formatCommands';
import type { AddImage } from './insertDroppedImages';

const NOTICE = 'This note holds content that this version of Vexalune cannot show.';

function noteWith(content: unknown): Note {
  return {
    id: 'n1',
    folderId: 'inbox',
    title: 'Kept',
    content: content as EditorDocument,
    contentVersion: 1,
    plainText: '',
    createdAt: 0,
    updatedAt: 0,
    revision: 1,
    archivedAt: null,
    trashedAt: null,
  };
}

const para = (text: string, marks?: object[]) => ({
  type: 'paragraph',
  content: [marks ? { type: 'text', text, marks } : { type: 'text', text }],
});

function mount(content: unknown) {
  const onEdit = vi.fn();
  const onAddImage = vi.fn<AddImage>(async () => 'att1');
  const view = render(
    <Editor
      note={noteWith(content)}
      folderName="Inbox"
      saveStatus="idle"
      saveError={null}
      focusTitleToken={0}
      onEdit={onEdit}
      onRetry={() => undefined}
      onReload={() => undefined}
      onAddImage={onAddImage}
      onOpenMenu={() => undefined}
    />,
  );
  const body = view.container.querySelector<HTMLElement>('.tiptap')!;
  return { view, body, onEdit, onAddImage };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a note whose content the editor cannot show', () => {
  it.each<[string, unknown, string]>([
    [
      'an unknown mark',
      { type: 'doc', content: [para('plain'), para('marked', [{ type: 'highlight' }])] },
      'marked',
    ],
    [
      'an unknown node',
      {
        type: 'doc',
        content: [
          { type: 'paragraph', content: [{ type: 'mention', attrs: { id: 'ana' } }] },
          para('after'),
        ],
      },
      'after',
    ],
    ['a text for content', 'Line one\nLine two', 'Line two'],
  ])('holding %s opens read-only with the notice and the text it can show', (_n, content, text) => {
    const { body } = mount(content);
    expect(screen.getByRole('status').textContent).toContain(NOTICE);
    expect(screen.getByRole('status').textContent).toContain('kept unchanged');
    expect(body.getAttribute('contenteditable')).toBe('false');
    expect(body.textContent).toContain(text);
    expect(screen.getByLabelText<HTMLTextAreaElement>('Note title').readOnly).toBe(true);
  });

  it('hands on no edit, whatever asks for a change', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue('https://a.example');
    const { body, onEdit, onAddImage } = mount({
      type: 'doc',
      content: [para('marked', [{ type: 'highlight' }])],
    });
    const before = body.innerHTML;
    for (const command of ['format_bold', 'format_heading', 'format_insert_table', 'format_link'])
      act(() => dispatchEditorFormatCommand(command as never));
    for (const label of ['Bold', 'Insert table', 'Link', 'Undo'])
      for (const button of screen.queryAllByRole('button', { name: label }))
        fireEvent.click(button);
    fireEvent.change(screen.getByLabelText('Note title'), { target: { value: 'Renamed' } });
    expect(onEdit).not.toHaveBeenCalled();
    expect(onAddImage).not.toHaveBeenCalled();
    expect(prompt).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
    expect(body.innerHTML).toBe(before);
  });

  it('a note the editor knows opens for editing without the notice', () => {
    const { body, onEdit } = mount({ type: 'doc', content: [para('hello', [{ type: 'bold' }])] });
    expect(screen.queryByText(NOTICE)).toBeNull();
    expect(body.getAttribute('contenteditable')).toBe('true');
    act(() => dispatchEditorFormatCommand('format_heading'));
    expect(onEdit).toHaveBeenCalledOnce();
  });
});
