import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openLibraryWindow } from '../test/libraryWindow';
import { testFolder } from '../test/testRecords';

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
    expect(shell.calls('vx_save_note').at(-1)).toMatchObject({ noteId: 'a', title: 'Alpha two' });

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
