import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Editor as TiptapEditor } from '@tiptap/core';
import { openLibraryWindow } from '../test/libraryWindow';
import { testFolder, textDoc } from '../test/testRecords';
import { CONFLICT_BANNER } from './app/useLibraryWindow';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

const titleField = () => document.querySelector<HTMLTextAreaElement>('textarea.doc-title');

describe('the open note while the window changes around it', () => {
  it('keeps its editor through a search and still follows the pane, the save and the note', async () => {
    const shell = await openLibraryWindow();
    const field = titleField();

    const lists = shell.calls('vx_list_notes').length;
    fireEvent.change(screen.getByLabelText('Search notes'), { target: { value: 'Al' } });
    await waitFor(() => expect(shell.calls('vx_list_notes').length).toBe(lists + 1));
    await screen.findByText('Search results');
    // The same editor, not a new one: the selection stayed on the listed note.
    expect(titleField()).toBe(field);
    expect(field?.value).toBe('Alpha');

    await act(async () => shell.deliver('vexalune:menu-action', { action: 'toggle_note_list' }));
    await waitFor(() =>
      expect(document.querySelector('.pane.editor .mac-note-list-toggle')).not.toBeNull(),
    );

    fireEvent.change(field!, { target: { value: 'Alpha two' } });
    await waitFor(() => expect(document.querySelector('.status.saved')?.textContent).toBe('Saved'));
    expect(shell.savedInputs().at(-1)).toMatchObject({ noteId: 'a', title: 'Alpha two' });

    fireEvent.click(await screen.findByText('Beta'));
    await waitFor(() => expect(titleField()?.value).toBe('Beta'));
  });
});

describe('the open note moved to another folder', () => {
  it('names the new folder above its title, with the title and body kept', async () => {
    await openLibraryWindow([testFolder('ideas', 'Ideas'), testFolder('deep', 'Deep', 'ideas')]);
    const folderLine = () => document.querySelector('.doc-meta .doc-folder')?.textContent;
    expect(folderLine()).toBe('Plans');
    const field = titleField();

    fireEvent.click(screen.getByRole('button', { name: 'Note actions' }));
    fireEvent.click(await screen.findByText('Move to…'));
    await screen.findByRole('dialog');
    fireEvent.click(document.querySelector('.command-palette [data-move-key="folder:deep"]')!);
    await waitFor(() => expect(folderLine()).toBe('Ideas / Deep'));
    // Moved, not reloaded: the same editor still holds the note.
    expect(titleField()).toBe(field);
    expect(field?.value).toBe('Alpha');
  });
});

// The live editor behind the body, as the page's keys reach it.
const body = () =>
  document.querySelector('.pane.editor .tiptap') as HTMLElement & {
    editor: TiptapEditor;
  };

describe('the open note when the window comes to the front', () => {
  const comeToFront = () => act(async () => window.dispatchEvent(new Event('focus')));

  it('takes in a newer version where the user stands: the same editor, the caret and the keys typed meanwhile', async () => {
    const shell = await openLibraryWindow();
    const shown = body();
    // The click that raised the window put the caret after "Al", and keys followed.
    act(() => {
      shown.editor.commands.setTextSelection(3);
      shown.editor.commands.insertContent('XY');
    });
    shell.saveElsewhere('a', 'Alpha from the note window', textDoc('Alpha body, and more'));
    await comeToFront();
    await waitFor(() => expect(shown.textContent).toBe('AlXYpha body, and more'));
    expect(body()).toBe(shown);
    expect(titleField()?.value).toBe('Alpha from the note window');
    expect(shown.editor.state.selection.from).toBe(5);
    act(() => {
      shown.editor.commands.insertContent('Z');
    });
    await waitFor(() => expect(document.querySelector('.status.saved')).not.toBeNull());
    expect(shell.savedInputs().at(-1)).toMatchObject({
      noteId: 'a',
      expectedRevision: 2,
      title: 'Alpha from the note window',
      content: textDoc('AlXYZpha body, and more'),
    });
    expect(document.querySelector('.banner')).toBeNull();
  });

  it('without keys of its own, shows the newer version in place and saves nothing', async () => {
    const shell = await openLibraryWindow();
    const shown = body();
    act(() => {
      shown.editor.commands.setTextSelection(7);
    });
    shell.saveElsewhere('a', 'Alpha', textDoc('New Alpha body'));
    await comeToFront();
    await waitFor(() => expect(shown.textContent).toBe('New Alpha body'));
    expect(body()).toBe(shown);
    // Still before "body".
    expect(shown.editor.state.selection.from).toBe(11);
    // A close saves every draft first: there is none.
    await act(async () => shell.requestClose());
    await waitFor(() =>
      expect(shell.invoke.mock.calls.some(([c]) => c === 'vx_finish_close')).toBe(true),
    );
    expect(shell.savedInputs()).toEqual([]);
    // Undo does not take the other window's text away.
    act(() => {
      shown.editor.commands.undo();
    });
    expect(shown.textContent).toBe('New Alpha body');
  });

  it('when both changed the same words, keeps what the user typed and says so at the save', async () => {
    const shell = await openLibraryWindow();
    const shown = body();
    act(() => {
      shown.editor.commands.setTextSelection({ from: 7, to: 11 });
      shown.editor.commands.insertContent('text');
    });
    shell.saveElsewhere('a', 'Alpha', textDoc('Alpha notes'));
    await comeToFront();
    await waitFor(() =>
      expect(document.querySelector('.banner')?.textContent).toContain(CONFLICT_BANNER),
    );
    expect(body()).toBe(shown);
    expect(shown.textContent).toBe('Alpha text');
  });
});

describe('the open note when sync changed the library', () => {
  const libraryChanged = (shell: Awaited<ReturnType<typeof openLibraryWindow>>) =>
    act(async () => shell.deliver('vexalune:library-changed', null));

  it('leaves the editor, its caret and its text alone when the note is unchanged, and takes a newer version in place', async () => {
    const shell = await openLibraryWindow();
    const shown = body();
    act(() => {
      shown.editor.commands.setTextSelection(4);
    });
    const reads = shell.calls('vx_get_note').length;
    await libraryChanged(shell);
    await waitFor(() => expect(shell.calls('vx_get_note').length).toBe(reads + 1));
    expect(body()).toBe(shown);
    expect(shown.editor.state.selection.from).toBe(4);

    shell.saveElsewhere('a', 'Alpha', textDoc('Synced: Alpha body'));
    await libraryChanged(shell);
    await waitFor(() => expect(shown.textContent).toBe('Synced: Alpha body'));
    expect(body()).toBe(shown);
    expect(shown.editor.state.selection.from).toBe(12);
  });
});
