import { act, cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellEvent } from '../platform/nativeShell';
import { useNativeCloseCoordinator } from './useNativeCloseCoordinator';

type Handler = (event: ShellEvent) => void;

function installShell(label = 'main', finishClose: () => Promise<unknown> = async () => null) {
  const handlers = new Map<string, Set<Handler>>();
  const invoke = vi.fn(async (command: string) =>
    command === 'vx_finish_close' ? finishClose() : null,
  );
  (window as unknown as Record<string, unknown>).vexaluneShell = {
    invoke,
    listen: (event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set<Handler>();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
    window: { label },
  };
  return {
    invoke,
    finishCalls: () => invoke.mock.calls.filter(([c]) => c === 'vx_finish_close').length,
    requestClose(windowLabel = label) {
      for (const h of [...(handlers.get('vexalune:request-close') ?? [])])
        h({ event: 'vexalune:request-close', windowLabel, payload: null });
    },
    listeners: () => handlers.get('vexalune:request-close')?.size ?? 0,
  };
}

function Window({ flushAll }: { flushAll: () => Promise<void> }) {
  const [error, setError] = useState<string | null>(null);
  const closing = useNativeCloseCoordinator(flushAll, (e) => setError(String(e)));
  return (
    <div>
      {closing ? <div role="status">Saving before closing…</div> : null}
      {error ? <div role="alert">{error}</div> : null}
    </div>
  );
}

const tick = () => act(async () => undefined);

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>).vexaluneShell;
});

describe('close coordination in a window', () => {
  it('nothing pending: reports ready, then authorises the close once', async () => {
    const shell = installShell();
    const flushAll = vi.fn(async () => undefined);
    render(<Window flushAll={flushAll} />);
    await tick();
    expect(shell.invoke).toHaveBeenCalledWith('vx_frontend_ready');
    shell.requestClose();
    shell.requestClose();
    await tick();
    expect(flushAll).toHaveBeenCalledTimes(1);
    expect(shell.finishCalls()).toBe(1);
    shell.requestClose();
    await tick();
    expect(shell.finishCalls()).toBe(1);
  });

  it('a save in flight shows the notice and holds the close until it ends', async () => {
    const shell = installShell();
    let finishSave!: () => void;
    const flushAll = vi.fn(() => new Promise<void>((resolve) => (finishSave = resolve)));
    render(<Window flushAll={flushAll} />);
    await tick();
    act(() => shell.requestClose());
    expect(screen.getByRole('status').textContent).toBe('Saving before closing…');
    await tick();
    expect(shell.finishCalls()).toBe(0);
    await act(async () => finishSave());
    expect(shell.finishCalls()).toBe(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a failed save keeps the window open with the error; the next request saves again', async () => {
    const shell = installShell();
    const flushAll = vi
      .fn<() => Promise<void>>()
      .mockRejectedValueOnce(new Error('Revision conflict'))
      .mockResolvedValue(undefined);
    render(<Window flushAll={flushAll} />);
    await tick();
    shell.requestClose();
    await tick();
    expect(shell.finishCalls()).toBe(0);
    expect(screen.getByRole('alert').textContent).toBe('Error: Revision conflict');
    expect(screen.queryByRole('status')).toBeNull();
    shell.requestClose();
    await tick();
    expect(flushAll).toHaveBeenCalledTimes(2);
    expect(shell.finishCalls()).toBe(1);
  });

  it('a refused vx_finish_close is shown and retried by the next request', async () => {
    const finishClose = vi
      .fn<() => Promise<unknown>>()
      .mockRejectedValueOnce('The window is gone')
      .mockResolvedValue(null);
    const shell = installShell('main', finishClose);
    render(<Window flushAll={async () => undefined} />);
    await tick();
    shell.requestClose();
    await tick();
    expect(screen.getByRole('alert').textContent).toBe('The window is gone');
    shell.requestClose();
    await tick();
    expect(shell.finishCalls()).toBe(2);
  });

  it('ignores close requests addressed to another window', async () => {
    const shell = installShell('note-1');
    const flushAll = vi.fn(async () => undefined);
    render(<Window flushAll={flushAll} />);
    await tick();
    shell.requestClose('main');
    await tick();
    expect(flushAll).not.toHaveBeenCalled();
    expect(shell.finishCalls()).toBe(0);
  });

  it('outside the shell registers nothing; unmounting removes the listener', async () => {
    render(<Window flushAll={async () => undefined} />);
    expect(screen.queryByRole('status')).toBeNull();
    cleanup();
    const shell = installShell();
    const { unmount } = render(<Window flushAll={async () => undefined} />);
    await tick();
    expect(shell.listeners()).toBe(1);
    unmount();
    expect(shell.listeners()).toBe(0);
  });
});
