import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellEvent } from '../platform/nativeShell';
import { useNativeSync } from './useNativeSync';
import { useShellListener } from './useShellListener';

type Handler = (event: ShellEvent) => void;

// A shell that keeps every listener, also after its removal, to show what a late event meets.
function installShell(label: string, listen?: () => never) {
  const handlers: Handler[] = [];
  const removed = vi.fn();
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke: vi.fn(async () => null),
    listen:
      listen ??
      ((_event: string, handler: Handler) => {
        handlers.push(handler);
        return removed;
      }),
    window: { label },
  };
  const send = (windowLabel: string) =>
    handlers.forEach((h) => h({ event: 'e', windowLabel, payload: null }));
  return { send, removed };
}

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('shell listener', () => {
  it('counts events addressed to no window or this one, and none once unmounted', () => {
    const shell = installShell('main-2');
    const seen: [string, boolean, boolean][] = [];
    const hook = renderHook(() =>
      useShellListener((s, counts) =>
        s.listen('e', (event) => seen.push([event.windowLabel, counts(event), counts()])),
      ),
    );
    shell.send('main-2');
    shell.send('');
    shell.send('main');
    hook.unmount();
    expect(shell.removed).toHaveBeenCalledTimes(1);
    shell.send('main-2');
    expect(seen).toEqual([
      ['main-2', true, true],
      ['', true, true],
      ['main', false, true],
      ['main-2', false, false],
    ]);
  });

  it('a shell that cannot listen goes to the setup error', () => {
    installShell('main', () => {
      throw new Error('no bridge');
    });
    const onSetupError = vi.fn();
    renderHook(() => useShellListener((s) => s.listen('e', () => undefined), onSetupError));
    expect(onSetupError).toHaveBeenCalledWith(new Error('no bridge'));
  });

  it('sync reloads the library on every change, whichever window it names, and reports a failed reload', async () => {
    const shell = installShell('main');
    const reportError = vi.fn();
    const failure = new Error('store busy');
    const onLibraryChanged = vi
      .fn<() => Promise<void>>()
      .mockResolvedValueOnce(undefined)
      .mockRejectedValueOnce(failure);
    renderHook(() => useNativeSync(onLibraryChanged, reportError));
    shell.send('other');
    shell.send('main');
    await vi.waitFor(() => expect(reportError).toHaveBeenCalledWith(failure));
    expect(onLibraryChanged).toHaveBeenCalledTimes(2);
  });
});
