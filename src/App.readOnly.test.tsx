import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { NoteWindowApp } from './NoteWindowApp';
import { installLibraryShell } from '../test/testLibraryShell';
import { testFolder, testNote } from '../test/testRecords';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

const REASON = 'the file "/data/vexalune.db" is read-only';
const NOTICE = `This library is read-only: ${REASON}. Changes cannot be saved.`;

function openReadOnly(label: string) {
  return installLibraryShell(
    [testNote('a', 'Alpha', 'child', 3), testNote('b', 'Beta', 'child', 2)],
    [testFolder('child', 'Plans')],
    { label, prefs: null, access: { readOnly: true, reason: REASON } },
  );
}

// Each row: the window, and how it is rendered.
describe.each([
  ['library window', 'main', () => render(<App />)],
  ['note window', 'note-a', () => render(<NoteWindowApp noteId="a" />)],
])('a read-only library in a %s', (_name, label, show) => {
  it('says so before anything is typed, takes no edit and closes with nothing unsaved', async () => {
    const shell = openReadOnly(label);
    show();
    const title = (await screen.findByDisplayValue('Alpha')) as HTMLTextAreaElement;
    expect(screen.getByRole('status').textContent).toBe(NOTICE);
    expect(title.readOnly).toBe(true);
    expect(document.querySelector('.tiptap')?.getAttribute('contenteditable')).toBe('false');
    for (const name of ['Bold', 'Insert image', 'Link', 'Insert table']) {
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    // The native Format menu does nothing either.
    await act(async () => {
      window.dispatchEvent(
        new CustomEvent('vexalune:editor-format', { detail: { command: 'format_bullet_list' } }),
      );
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(shell.savedInputs()).toEqual([]);
    expect(shell.calls('vx_save_preferences')).toEqual([]);
    expect(shell.calls('vx_add_attachment')).toEqual([]);
    // The save status never claims a save: it says the library is read-only.
    expect(document.querySelector('.toolbar-end .status')?.textContent).toBe('Read-only');

    // Quit: the window closes at once, with nothing left to save.
    await act(async () => shell.deliver('vexalune:request-close', null));
    await waitFor(() => expect(shell.calls('vx_finish_close')).toHaveLength(1));
    expect(document.querySelector('.banner')).toBeNull();
  });
});

describe('a read-only library window', () => {
  const WRITES = [
    'vx_create_note',
    'vx_create_folder',
    'vx_rename_folder',
    'vx_move_folder',
    'vx_delete_folder',
    'vx_duplicate_note',
    'vx_move_note',
    'vx_set_archived',
    'vx_set_trashed',
    'vx_import_library',
    'vx_import_library_file',
    'vx_pick_text_file',
  ];

  it('offers no act that writes: buttons, keys, menus and drags do nothing', async () => {
    const shell = openReadOnly('main');
    render(<App />);
    await screen.findByDisplayValue('Alpha');
    const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
    expect(button('New note').disabled).toBe(true);
    expect(button('Add folder').disabled).toBe(true);
    expect(screen.getByText('New folder').closest('button')?.disabled).toBe(true);
    // Ctrl+Alt+N opens no dialog; the menu bar's items run nothing.
    fireEvent.keyDown(window, { key: 'n', code: 'KeyN', ctrlKey: true, altKey: true });
    for (const action of ['new_note', 'new_folder', 'import_library', 'note_duplicate']) {
      await act(async () => shell.deliver('vexalune:menu-action', { action }));
    }
    expect(document.querySelector('.modal')).toBeNull();
    // A note row's context menu shows its writes off, and a click on one runs nothing.
    fireEvent.contextMenu(screen.getByText('Beta'));
    const duplicate = screen.getByRole('menuitem', { name: 'Duplicate' }) as HTMLButtonElement;
    expect(duplicate.disabled).toBe(true);
    fireEvent.click(duplicate);
    // A row dragged onto a folder moves nothing.
    const row = screen.getByText('Beta');
    fireEvent.pointerDown(row, { button: 0, clientX: 5, clientY: 5, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: 60, clientY: 60, pointerId: 1 });
    fireEvent.pointerUp(window, { clientX: 60, clientY: 60, pointerId: 1 });
    // Settings still opens, with its imports off.
    await act(async () => shell.deliver('vexalune:menu-action', { action: 'settings' }));
    expect(button('Import library (JSON)…').disabled).toBe(true);
    expect(button('Import legacy prototype…').disabled).toBe(true);
    expect(button('Export library (JSON)…').disabled).toBe(false);
    await new Promise((r) => setTimeout(r, 300));
    for (const command of WRITES) expect(shell.calls(command)).toEqual([]);
    expect(document.querySelector('.banner')).toBeNull();
  });
});

describe('a writable library', () => {
  it('shows no read-only notice and takes edits', async () => {
    const shell = installLibraryShell(
      [testNote('a', 'Alpha', 'child', 3)],
      [testFolder('child', 'Plans')],
      { label: 'main', prefs: null },
    );
    render(<App />);
    const title = (await screen.findByDisplayValue('Alpha')) as HTMLTextAreaElement;
    expect(document.querySelector('.read-only-notice')).toBeNull();
    expect(title.readOnly).toBe(false);
    fireEvent.change(title, { target: { value: 'Alpha two' } });
    await waitFor(() => expect(shell.savedInputs()).toHaveLength(1));
  });
});
