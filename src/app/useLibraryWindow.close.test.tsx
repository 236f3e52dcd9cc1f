import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrowserRepository } from '../storage/browser/indexeddb';
import { useLibraryWindow } from './useLibraryWindow';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('closing the library window', () => {
  it('writes preferences changed just before the close as part of flushAll', async () => {
    globalThis.indexedDB = new IDBFactory();
    const { result } = renderHook(() => useLibraryWindow());
    await waitFor(() => expect(result.current.state.status).toBe('ready'));
    const save = vi.spyOn(BrowserRepository.prototype, 'savePreferences');
    act(() => result.current.actions.setPaneWidths({ sidebar: 260, list: 300 }));
    act(() => result.current.actions.toggleNoteListPane());
    await act(() => result.current.actions.flushAll());
    expect(save).toHaveBeenCalledTimes(1);
    const repo = new BrowserRepository();
    await repo.initialize();
    const stored = await repo.getPreferences();
    expect(stored?.paneWidths).toEqual({ sidebar: 260, list: 300 });
    expect(stored?.noteListPaneCollapsed).toBe(true);
  });
});
