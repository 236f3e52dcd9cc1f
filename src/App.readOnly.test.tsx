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
    const bold = screen.getByRole('button', { name: 'Bold' }) as HTMLButtonElement;
    expect(bold.disabled).toBe(true);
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

    // Quit: the window closes at once, with nothing left to save.
    await act(async () => shell.deliver('vexalune:request-close', null));
    await waitFor(() => expect(shell.calls('vx_finish_close')).toHaveLength(1));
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
