import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openLibraryWindow } from '../test/libraryWindow';

type Shell = Awaited<ReturnType<typeof openLibraryWindow>>;

async function openLibrary() {
  const shell = await openLibraryWindow();
  const menu = (action: string) =>
    act(async () => shell.deliver('vexalune:menu-action', { action }));
  return { shell, menu };
}

const app = () => document.querySelector('.app')!;
const dialogTitled = (name: string) => screen.queryByRole('dialog', { name });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('native menu actions in the library window', () => {
  // Each row: the action, actions run first, and what must follow (on the open note "a").
  it.each<[string, string[], (shell: Shell) => unknown]>([
    [
      'new_note',
      [],
      (s) =>
        expect(s.calls('vx_create_note')).toEqual([
          { folderId: 'child', title: '', content: expect.anything() },
        ]),
    ],
    ['settings', [], () => expect(dialogTitled('Settings')).not.toBeNull()],
    ['new_folder', [], () => expect(dialogTitled('New folder')).not.toBeNull()],
    // The store reads the picked file itself: its text never comes into the page.
    [
      'import_library',
      [],
      (s) => {
        expect(s.calls('vx_import_library_file')).toHaveLength(1);
        expect(s.calls('vx_pick_text_file')).toEqual([]);
      },
    ],
    [
      'export_library',
      [],
      (s) => {
        const saved = s.calls('vx_save_text_file')[0];
        expect(String(saved?.defaultName)).toMatch(/\.json$/);
        expect(saved?.purpose).toBe('exportLibrary');
      },
    ],
    [
      'find',
      [],
      () => expect(document.activeElement).toBe(document.querySelector('.searchbox input')),
    ],
    ['toggle_sidebar', [], () => expect(app().classList.contains('sidebar-collapsed')).toBe(true)],
    [
      'toggle_sidebar',
      ['toggle_sidebar'],
      () => expect(app().classList.contains('sidebar-collapsed')).toBe(false),
    ],
    [
      'toggle_note_list',
      [],
      () => expect(app().classList.contains('note-list-collapsed')).toBe(true),
    ],
    ['text_size_small', [], () => expect(document.documentElement.dataset.textSize).toBe('small')],
    ['text_size_large', [], () => expect(document.documentElement.dataset.textSize).toBe('large')],
    [
      'text_size_medium',
      ['text_size_large'],
      () => expect(document.documentElement.dataset.textSize).toBe('medium'),
    ],
    ['note_move', [], () => expect(dialogTitled('Move note to…')).not.toBeNull()],
    ['note_duplicate', [], (s) => expect(s.calls('vx_duplicate_note')).toEqual([{ id: 'a' }])],
    [
      'note_delete',
      [],
      (s) => expect(s.calls('vx_set_trashed')).toEqual([{ noteId: 'a', trashed: true }]),
    ],
    [
      'note_archive',
      [],
      (s) => expect(s.calls('vx_set_archived')).toEqual([{ noteId: 'a', archived: true }]),
    ],
    [
      'note_open_window',
      [],
      (s) => expect(s.calls('vx_open_note_window')).toEqual([{ noteId: 'a' }]),
    ],
    [
      'note_export_html',
      [],
      (s) => {
        const saved = s.calls('vx_save_text_file')[0];
        expect(String(saved?.defaultName)).toMatch(/\.html$/);
        expect(String(saved?.contents)).toContain('Alpha');
        expect(saved?.purpose).toBe('exportNoteHtml');
      },
    ],
    [
      'back_to_note_list',
      [],
      () => expect(screen.getByText('Select a note or create one')).toBeTruthy(),
    ],
    ['keyboard_shortcuts', [], () => expect(dialogTitled('Keyboard Shortcuts')).not.toBeNull()],
    ['note_archive', ['back_to_note_list'], (s) => expect(s.calls('vx_set_archived')).toEqual([])],
  ])('%s (after %j)', async (action, first, check) => {
    const { shell, menu } = await openLibrary();
    for (const earlier of first) await menu(earlier);
    await menu(action);
    await waitFor(() => check(shell));
  });

  it('copies the open note as text', async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { menu } = await openLibrary();
    await menu('note_copy');
    await waitFor(() => expect(writeText).toHaveBeenCalledTimes(1));
    expect(writeText.mock.calls[0]?.[0]).toContain('Alpha');
  });

  // Each row: how the import starts, and the alert for a file that cannot be read.
  it.each<[string, (menu: (action: string) => Promise<void>) => Promise<void>, string, string]>([
    [
      'library',
      (menu) => menu('import_library'),
      'Import failed: Permission denied',
      'importLibrary',
    ],
    [
      'legacy',
      async (menu) => {
        await menu('settings');
        await act(async () =>
          screen.getByRole('button', { name: 'Import legacy prototype…' }).click(),
        );
      },
      'Legacy import failed: Permission denied',
      'importLegacy',
    ],
  ])(
    'a %s import whose file cannot be read ends in its alert',
    async (_kind, start, message, purpose) => {
      const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
      const { shell, menu } = await openLibrary();
      const answer = shell.invoke.getMockImplementation()!;
      shell.invoke.mockImplementation(async (command, args) => {
        if (command === 'vx_pick_text_file' || command === 'vx_import_library_file') {
          throw { code: 'io', message: 'Permission denied' };
        }
        return answer(command, args);
      });
      await start(menu);
      await waitFor(() => expect(alert).toHaveBeenCalledWith(message));
      // The library's own import picks and reads its file in the shell.
      if (purpose === 'importLibrary') {
        expect(shell.calls('vx_import_library_file')).toHaveLength(1);
        expect(shell.calls('vx_pick_text_file')).toEqual([]);
      } else {
        expect(shell.calls('vx_pick_text_file')).toEqual([{ purpose }]);
      }
      expect(document.querySelector('.banner')).toBeNull();
      expect(shell.calls('vx_import_library')).toEqual([]);
    },
  );

  // Each row: the files the store could not read, the save dialog's answer, and the banner.
  it.each<[Array<{ id: string; originalName: string }> | undefined, boolean, string | null]>([
    [undefined, true, null],
    [[], true, null],
    [
      [{ id: 'a1', originalName: 'Harbour.png' }],
      true,
      'Exported, but 1 picture has no file and is empty in the export: "Harbour.png"',
    ],
    [
      ['one.png', '', 'three.gif', 'four.jpg', 'five.webp'].map((name, i) => ({
        id: `a${i}`,
        originalName: name,
      })),
      true,
      'Exported, but 5 pictures have no file and are empty in the export: "one.png", "a1", "three.gif" and 2 more',
    ],
    [[{ id: 'a1', originalName: 'Harbour.png' }], false, null],
  ])(
    'an export missing the files %j (saved: %s) writes the library without them and warns',
    async (missing, saved, banner) => {
      const { shell, menu } = await openLibrary();
      const answer = shell.invoke.getMockImplementation()!;
      shell.invoke.mockImplementation(async (command, args) => {
        if (command === 'vx_save_text_file') return saved as never;
        const value = await answer(command, args);
        return command === 'vx_export_library' && missing
          ? { ...(value as object), missingAttachmentFiles: missing }
          : value;
      });
      await menu('export_library');
      await waitFor(() => expect(shell.calls('vx_save_text_file')).toHaveLength(1));
      const written = JSON.parse(String(shell.calls('vx_save_text_file')[0]?.contents)) as object;
      expect(Object.keys(written)).toEqual([
        'schemaVersion',
        'contentVersion',
        'exportedAt',
        'app',
        'folders',
        'notes',
        'attachments',
        'noteAttachments',
      ]);
      if (banner === null) {
        await act(async () => undefined);
        expect(document.querySelector('.banner')).toBeNull();
      } else {
        await waitFor(() =>
          expect(document.querySelector('.banner.warn')?.textContent).toContain(banner),
        );
      }
    },
  );

  it('ignores actions sent to another window and ids it does not know', async () => {
    const { shell } = await openLibrary();
    await act(async () => {
      shell.deliver('vexalune:menu-action', { action: 'toggle_sidebar' }, 'main-2');
      shell.deliver('vexalune:menu-action', { action: 'sync_now' });
      shell.deliver('vexalune:menu-action', { action: 'toggle_note_list' });
    });
    // The later action shows that the earlier ones were handled.
    await waitFor(() => expect(app().classList.contains('note-list-collapsed')).toBe(true));
    expect(app().classList.contains('sidebar-collapsed')).toBe(false);
  });
});
