import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NotesRepository } from '../storage';
import { installLibraryShell } from '../../test/testLibraryShell';
import { useRepositoryStartup } from './useRepositoryStartup';

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('repository start-up', () => {
  it('hands the opened repository on; a failure while mounted goes to fail with its message', async () => {
    installLibraryShell([]);
    const start = vi.fn(async (repo: NotesRepository) => {
      expect(await repo.listFolders()).toEqual([]);
      throw new Error('disk full');
    });
    const fail = vi.fn();
    renderHook(() => useRepositoryStartup({ current: false }, start, fail));
    await waitFor(() => expect(fail).toHaveBeenCalledWith('disk full'));
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('after unmount the start reads cancelled and its late failure is dropped; stop runs once', async () => {
    installLibraryShell([]);
    let release = () => {};
    const seen: boolean[] = [];
    const start = vi.fn(async (_repo: NotesRepository, cancelled: () => boolean) => {
      seen.push(cancelled());
      await new Promise<void>((resolve) => (release = resolve));
      seen.push(cancelled());
      throw new Error('late');
    });
    const fail = vi.fn();
    const stop = vi.fn();
    const mountedRef = { current: false };
    const hook = renderHook(() => useRepositoryStartup(mountedRef, start, fail, stop));
    expect(mountedRef.current).toBe(true);
    await waitFor(() => expect(start).toHaveBeenCalledTimes(1));
    hook.unmount();
    expect(mountedRef.current).toBe(false);
    expect(stop).toHaveBeenCalledTimes(1);
    release();
    await waitFor(() => expect(seen).toEqual([false, true]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fail).not.toHaveBeenCalled();
  });
});
