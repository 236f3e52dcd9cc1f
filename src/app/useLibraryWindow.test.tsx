import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrowserRepository } from '../storage/browser/indexeddb';
import { RevisionConflictError } from '../storage';
import type { EditorDocument } from '../storage';
import { CONFLICT_BANNER, OUTGOING_SAVE_FAILED, useLibraryWindow } from './useLibraryWindow';

const text = (t: string): EditorDocument => ({
  type: 'doc',
  content: [{ type: 'paragraph', content: [{ type: 'text', text: t }] }],
});

async function ready() {
  // A library of its own for every test.
  globalThis.indexedDB = new IDBFactory();
  const hook = renderHook(() => useLibraryWindow());
  await waitFor(() => expect(hook.result.current.state.status).toBe('ready'));
  await waitFor(() => expect(hook.result.current.state.currentNote).not.toBeNull());
  return hook;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('library window controller', () => {
  it('first start: All Notes, newest first, the first note open, default panes', async () => {
    const { result } = await ready();
    const s = result.current.state;
    expect(s.scope).toEqual({ kind: 'all' });
    expect(s.summaries).toHaveLength(6);
    expect(s.selectedNoteId).toBe(s.summaries[0]?.id);
    expect(s.paneWidths).toEqual({ sidebar: 220, list: 330 });
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('writes the preferences once, 250 ms after the last of many changes', async () => {
    const { result } = await ready();
    const save = vi.spyOn(BrowserRepository.prototype, 'savePreferences');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    act(() => {
      for (let w = 200; w < 260; w += 5)
        result.current.actions.setPaneWidths({ sidebar: w, list: 330 });
    });
    act(() => {
      vi.advanceTimersByTime(249);
    });
    expect(save).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(save).toHaveBeenCalledTimes(1);
    expect(save.mock.calls[0]?.[0].paneWidths).toEqual({ sidebar: 255, list: 330 });
  });

  it('search keeps the open note when it matches, else opens the first result, or none', async () => {
    const { result } = await ready();
    const open = result.current.state.selectedNoteId;
    const title = result.current.state.currentNote!.title;
    await act(() => result.current.actions.setSearch(title));
    expect(result.current.state.selectedNoteId).toBe(open);
    await act(() => result.current.actions.setSearch('no such text anywhere'));
    expect(result.current.state.summaries).toEqual([]);
    expect(result.current.state.currentNote).toBeNull();
    await act(() => result.current.actions.selectScope({ kind: 'archive' }));
    expect(result.current.state.search).toBe('');
  });

  it('keys typed while a list is answered ask the library only for the last search', async () => {
    const { result } = await ready();
    const original = BrowserRepository.prototype.listNotes;
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const list = vi.spyOn(BrowserRepository.prototype, 'listNotes');
    list.mockImplementationOnce(async function (this: BrowserRepository, query) {
      await answered;
      return original.call(this, query);
    });
    let typed: Promise<unknown> = Promise.resolve();
    act(() => {
      typed = result.current.actions.setSearch('S');
    });
    await waitFor(() => expect(list).toHaveBeenCalledTimes(1));
    act(() => {
      typed = Promise.all([
        typed,
        ...['St', 'Sto', 'Storage'].map(result.current.actions.setSearch),
      ]);
    });
    answer();
    await act(() => typed);
    expect(list.mock.calls.map(([query]) => query.search)).toEqual(['S', 'Storage']);
    expect(result.current.state.search).toBe('Storage');
    expect(result.current.state.summaries.map((s) => s.title)).toContain('Storage adapter');
    expect(result.current.state.summaries.every((s) => /storage/i.test(s.title + s.preview))).toBe(
      true,
    );
  });

  it('creating a note from the Archive puts it in the Inbox folder and focuses its title', async () => {
    const { result } = await ready();
    await act(() => result.current.actions.selectScope({ kind: 'archive' }));
    await act(() => result.current.actions.createNote());
    const s = result.current.state;
    const inbox = s.folders.find((f) => f.protectedRole === 'inbox')!;
    expect(s.scope).toEqual({ kind: 'folder', folderId: inbox.id });
    expect(s.currentNote?.folderId).toBe(inbox.id);
    expect(s.currentNote?.title).toBe('');
    expect(s.focusTitleToken).toBeGreaterThan(0);
  });

  it('only the note just created asks for its title to be focused', async () => {
    const { result } = await ready();
    await act(() => result.current.actions.createNote());
    const created = result.current.state.currentNote!.id;
    expect(result.current.state.focusTitleToken).toBeGreaterThan(0);
    // A search that opens another note mounts an editor that must leave the
    // focus in the search field.
    await act(() => result.current.actions.setSearchScope('all'));
    expect(result.current.state.currentNote?.id).toBe(created);
    await act(() => result.current.actions.setSearch('Storage'));
    expect(result.current.state.currentNote?.title).toBe('Storage adapter');
    expect(result.current.state.focusTitleToken).toBe(0);
    await act(() => result.current.actions.setSearch(''));
    await act(() => result.current.actions.selectNote(created));
    expect(result.current.state.focusTitleToken).toBe(0);
    await act(() => result.current.actions.reloadAfterSync());
    expect(result.current.state.focusTitleToken).toBe(0);
    await act(() => result.current.actions.backToNoteList());
    expect(result.current.state.focusTitleToken).toBe(0);
  });

  it('archiving the open note in a folder opens the next one; moving keeps it open', async () => {
    const { result } = await ready();
    const work = result.current.state.folders.find((f) => f.name === 'Engineering')!;
    const note = result.current.state.currentNote!;
    await act(() => result.current.actions.moveNote(note.id, work.id));
    expect(result.current.state.selectedNoteId).toBe(note.id);
    await act(() => result.current.actions.selectScope({ kind: 'folder', folderId: work.id }));
    const first = result.current.state.selectedNoteId!;
    await act(() => result.current.actions.setArchived(first, true));
    expect(result.current.state.selectedNoteId).not.toBe(first);
    expect(result.current.state.summaries.some((s) => s.id === first)).toBe(false);
    expect(result.current.state.counts?.archive).toBe(1);
  });

  it('a save updates its row in the list without listing the library again', async () => {
    const { result } = await ready();
    const last = result.current.state.summaries.at(-1)!;
    await act(() => result.current.actions.selectNote(last.id));
    const list = vi.spyOn(BrowserRepository.prototype, 'listNotes');
    act(() => result.current.actions.onEdit(last.id, 'Edited last', text('a new first line')));
    await waitFor(() => expect(result.current.state.summaries[0]?.title).toBe('Edited last'), {
      timeout: 3000,
    });
    const row = result.current.state.summaries[0]!;
    expect(row).toMatchObject({ id: last.id, preview: 'a new first line' });
    expect(row.revision).toBeGreaterThan(last.revision);
    expect(result.current.state.summaries.filter((s) => s.id === last.id)).toHaveLength(1);
    expect(result.current.state.saveStatus).toBe('saved');
    expect(list).not.toHaveBeenCalled();
  });

  it('a revision conflict shows its banner and keeps the draft through a sync reload', async () => {
    const { result } = await ready();
    vi.spyOn(BrowserRepository.prototype, 'saveNoteListed').mockRejectedValue(
      new RevisionConflictError('x', 1, 2),
    );
    const id = result.current.state.selectedNoteId!;
    act(() => result.current.actions.onEdit(id, 'My draft', text('draft body')));
    await waitFor(() => expect(result.current.state.banner?.message).toBe(CONFLICT_BANNER), {
      timeout: 3000,
    });
    expect(result.current.state.saveStatus).toBe('failed');
    const version = result.current.state.editorVersion;
    await act(() => result.current.actions.reloadAfterSync());
    expect(result.current.state.currentNote?.title).toBe('My draft');
    expect(result.current.state.editorVersion).toBe(version);
    expect(result.current.actions.hasUnsavedChanges()).toBe(true);
  });

  it('a failing outgoing save is reported and the new note opens all the same', async () => {
    const { result } = await ready();
    vi.spyOn(BrowserRepository.prototype, 'saveNoteListed').mockRejectedValue(
      new Error('disk full'),
    );
    const [first, second] = result.current.state.summaries;
    act(() => result.current.actions.onEdit(first!.id, 'changed', text('x')));
    await act(() => result.current.actions.selectNote(second!.id));
    await waitFor(() =>
      expect(result.current.state.banner?.message).toBe(`${OUTGOING_SAVE_FAILED}disk full`),
    );
    expect(result.current.state.selectedNoteId).toBe(second!.id);
  });

  it('deleting a folder that holds notes shows the store message and changes nothing', async () => {
    const { result } = await ready();
    const design = result.current.state.folders.find((f) => f.name === 'Design')!;
    await act(() => result.current.actions.deleteFolder(design.id));
    expect(result.current.state.banner?.message).toBe(
      'This folder still contains notes. Move them elsewhere first.',
    );
    expect(result.current.state.folders.some((f) => f.id === design.id)).toBe(true);
  });
});
