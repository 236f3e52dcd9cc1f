import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
} from '@testing-library/react';
import type { Editor as TiptapEditor } from '@tiptap/core';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoteWindowApp } from '../NoteWindowApp';
import { BrowserRepository } from '../storage/browser/indexeddb';
import { installLibraryShell } from '../../test/testLibraryShell';
import { testFolder, testNote, textDoc } from '../../test/testRecords';
import { noteWindowIdFromAddress } from './pageEntry';
import {
  NOTE_GONE,
  NOTE_WINDOW_CONFLICT_BANNER,
  noteWindowTitle,
  useNoteWindow,
} from './useNoteWindow';
import { RELOAD_CONFIRM } from './useLibraryWindow';

const doc = textDoc;
const folder = testFolder;
const note = testNote;

async function openWindow(noteId = 'n1') {
  const hook = renderHook(() => useNoteWindow(noteId));
  await waitFor(() => expect(hook.result.current.state.status).not.toBe('loading'));
  return hook;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('page entry', () => {
  it.each([
    ['', null],
    ['?noteWindow=', null],
    ['?other=1', null],
    ['?noteWindow=seed-note-1', 'seed-note-1'],
    ['?x=1&noteWindow=n2', 'n2'],
    ['?noteWindow=a%26noteWindow%3Db%20c', 'a&noteWindow=b c'],
    ['?noteWindow=a+b', 'a b'],
  ])('%j gives %j', (search, id) => {
    expect(noteWindowIdFromAddress(search)).toBe(id);
  });
});

describe('note window title', () => {
  it.each([
    ['Plan', 'Plan'],
    ['  Plan for May \n', 'Plan for May'],
    ['', 'Untitled'],
    [' \t\n ', 'Untitled'],
  ])('%j gives %j', (title, shown) => {
    expect(noteWindowTitle(title)).toBe(shown);
  });

  it('follows the note from the first load, at every keystroke and after the save', async () => {
    const shell = installLibraryShell([note('n1', '  Groceries ')]);
    const { result } = await openWindow();
    expect(shell.titles()).toEqual(['Groceries']);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    act(() => result.current.actions.onEdit('G', doc('x')));
    act(() => result.current.actions.onEdit('', doc('x')));
    act(() => result.current.actions.onEdit(' Go ', doc('x')));
    expect(shell.titles()).toEqual(['Groceries', 'G', 'Untitled', 'Go']);
    expect(result.current.state.note?.title).toBe(' Go ');
    expect(result.current.state.saveStatus).toBe('editing');
    await act(async () => vi.advanceTimersByTime(400));
    vi.useRealTimers();
    await waitFor(() => expect(result.current.state.note?.revision).toBe(2));
    expect(shell.saves()).toBe(1);
    expect(result.current.state.saveStatus).toBe('saved');
    expect(shell.titles().at(-1)).toBe('Go');
  });

  it('a failing title call changes nothing', async () => {
    const shell = installLibraryShell([note('n1', 'Kept')]);
    shell.setTitle.mockRejectedValue(new Error('no window'));
    const { result } = await openWindow();
    expect(result.current.state.status).toBe('ready');
    act(() => result.current.actions.onEdit('Next', doc('x')));
    expect(result.current.state.banner).toBeNull();
    // The draft is saved here, not by a timer left running into the next test.
    await act(() => result.current.actions.flushAll());
    expect(shell.saves()).toBe(1);
  });
});

describe('note window controller', () => {
  it.each([
    ['a nested folder', [folder('top', 'Work'), folder('child', 'Plans', 'top')], 'Work / Plans'],
    ['a folder that is gone', [folder('top', 'Work')], 'Notes'],
  ])('shows the folder path of %s', async (_name, folders, path) => {
    installLibraryShell([note('n1', 'A')], folders);
    const { result } = await openWindow();
    expect(result.current.state.folderName).toBe(path);
    // Appearance comes from the remembered preferences; the window never writes them.
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(document.documentElement.dataset.textSize).toBe('large');
  });

  it('a note that does not exist shows the error screen', async () => {
    installLibraryShell([]);
    render(<NoteWindowApp noteId="missing" />);
    expect(await screen.findByText('Could not open this note.')).toBeTruthy();
    expect(screen.getByText(NOTE_GONE)).toBeTruthy();
  });

  it('a note removed before the reload after a save turns the window into the error screen', async () => {
    const shell = installLibraryShell([note('n1', 'A')]);
    const { result } = await openWindow();
    shell.remove('n1');
    await act(() => result.current.actions.reloadNote());
    expect(result.current.state.status).toBe('error');
    expect(result.current.state.initError).toBe(NOTE_GONE);
  });

  it('a conflicting save keeps the draft and shows the banner; Reload asks, then shows the stored text', async () => {
    const shell = installLibraryShell([note('n1', 'Mine')]);
    const { result } = await openWindow();
    shell.saveElsewhere('n1', 'Theirs');
    act(() => result.current.actions.onEdit('Mine, edited', doc('draft')));
    let failure: unknown;
    await act(() => result.current.actions.retrySave().catch((e: unknown) => (failure = e)));
    expect(String(failure)).toContain('Revision conflict');
    expect(result.current.state.banner).toEqual({
      kind: 'error',
      message: NOTE_WINDOW_CONFLICT_BANNER,
    });
    expect(result.current.state.saveStatus).toBe('failed');
    expect(result.current.state.note?.title).toBe('Mine, edited');

    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await act(() => result.current.actions.reloadNote());
    expect(confirm).toHaveBeenCalledWith(RELOAD_CONFIRM);
    expect(result.current.state.note?.title).toBe('Mine, edited');
    expect(result.current.state.editorVersion).toBe(0);

    confirm.mockReturnValue(true);
    await act(() => result.current.actions.reloadNote());
    expect(result.current.state.note?.title).toBe('Theirs');
    expect(result.current.state.editorVersion).toBe(1);
    expect(shell.titles().at(-1)).toBe('Theirs');
  });

  it('coming to the front takes in a change saved elsewhere in place, and keeps a draft it cannot merge', async () => {
    const shell = installLibraryShell([note('n1', 'First')]);
    render(<NoteWindowApp noteId="n1" />);
    const title = (await screen.findByDisplayValue('First')) as HTMLTextAreaElement;
    const body = document.querySelector('.tiptap') as HTMLElement & { editor: TiptapEditor };
    const front = () => act(async () => window.dispatchEvent(new Event('focus')));
    // Nothing changed: the editor is left as it is.
    await front();
    expect(body.textContent).toBe('First body');

    // Typed at the end while another window rewrote the start.
    act(() => {
      body.editor.commands.setTextSelection(11);
      body.editor.commands.insertContent('!');
    });
    shell.saveElsewhere('n1', 'Second', doc('Second body'));
    await front();
    await waitFor(() => expect(title.value).toBe('Second'));
    expect(body.textContent).toBe('Second body!');
    expect(document.querySelector('.tiptap')).toBe(body);
    expect(shell.titles().at(-1)).toBe('Second');

    // Both retitled the note: the draft stays and its save says so.
    fireEvent.change(title, { target: { value: 'Draft' } });
    shell.saveElsewhere('n1', 'Third', doc('Second body!'));
    await front();
    expect((await screen.findByRole('alert')).textContent).toContain(NOTE_WINDOW_CONFLICT_BANNER);
    expect(title.value).toBe('Draft');
    expect(body.textContent).toBe('Second body!');
  });

  it("a start-up failure shows the store's message", async () => {
    const shell = installLibraryShell([note('n1', 'A')]);
    shell.invoke.mockImplementationOnce(async () => {
      throw { code: 'persistence', message: 'database is locked' };
    });
    const { result } = await openWindow();
    expect(result.current.state.status).toBe('error');
    expect(result.current.state.initError).toBe('database is locked');
  });

  it('a failed image import shows the banner and answers null', async () => {
    const shell = installLibraryShell([note('n1', 'A')]);
    const { result } = await openWindow();
    const answer = shell.invoke.getMockImplementation()!;
    shell.invoke.mockImplementation(async (command, args) => {
      if (command === 'vx_add_attachment')
        throw { code: 'validation', message: 'Attachment exceeds the 10 MiB limit' };
      return answer(command, args);
    });
    const bytes = new Uint8Array([1, 2, 3]);
    let id: string | null = 'unset';
    await act(async () => {
      id = await result.current.actions.addImage({
        originalName: 'a.png',
        mediaType: 'image/png',
        bytes,
      });
    });
    expect(id).toBeNull();
    expect(result.current.state.banner?.message).toBe('Attachment exceeds the 10 MiB limit');
    expect(shell.invoke.mock.calls.some(([c]) => c === 'vx_link_attachment')).toBe(false);
  });

  it('outside the shell it edits through the in-browser store and never touches a title', async () => {
    globalThis.indexedDB = new IDBFactory();
    const repo = new BrowserRepository();
    await repo.initialize();
    const [first] = await repo.listNotes({
      scope: { kind: 'all' },
      sort: { key: 'updatedAt', direction: 'desc' },
    });
    const { result } = await openWindow(first!.id);
    expect(result.current.state.note?.title).toBe(first!.title);
    act(() => result.current.actions.onEdit('From the note window', doc('body')));
    await act(() => result.current.actions.flushAll());
    expect((await repo.getNote(first!.id))?.title).toBe('From the note window');
    expect(result.current.state.saveStatus).toBe('saved');
  });
});

describe('note window', () => {
  it('closing saves the draft first; a failed save keeps it open with the reason', async () => {
    const shell = installLibraryShell([note('n1', 'A')]);
    render(<NoteWindowApp noteId="n1" />);
    const title = (await screen.findByDisplayValue('A')) as HTMLTextAreaElement;
    expect(document.querySelector('.app.note-window-app .pane.editor')).not.toBeNull();
    expect(screen.queryByTitle('Note actions')).toBeNull();

    shell.failSaves({ code: 'persistence', message: 'disk full' });
    fireEvent.input(title, { target: { value: 'A and more' } });
    await act(async () => shell.requestClose());
    expect((await screen.findByRole('alert')).textContent).toContain('disk full');
    expect(shell.invoke.mock.calls.some(([c]) => c === 'vx_finish_close')).toBe(false);
    expect(screen.queryByText('Saving before closing…')).toBeNull();

    shell.failSaves(null);
    await act(async () => shell.requestClose());
    await waitFor(() =>
      expect(shell.invoke.mock.calls.some(([c]) => c === 'vx_finish_close')).toBe(true),
    );
    const saved = shell.invoke.mock.calls.filter(([c]) => c === 'vx_save_note');
    expect(saved.at(-1)?.[1]?.payload?.title).toBe('A and more');
  });
});
