import { afterEach, describe, expect, it, vi } from 'vitest';
import { requestSyncNow } from './requestSyncNow';
import { isNativeRuntime } from './runtime';

const g = window as unknown as Record<string, unknown>;

afterEach(() => {
  delete g.vexaluneShell;
  delete g.__VEXALUNE_IPC__;
});

describe('isNativeRuntime', () => {
  it.each([
    ['no shell globals', {}, false],
    ['the script interface', { vexaluneShell: {} }, true],
    ['the internal bridge only', { __VEXALUNE_IPC__: {} }, true],
    ['an unrelated global', { someOtherApp: {} }, false],
  ])('%s', (_name, globals, expected) => {
    Object.assign(g, globals);
    expect(isNativeRuntime()).toBe(expected);
    delete g.someOtherApp;
  });
});

describe('requestSyncNow', () => {
  it('makes no call outside the shell', () => {
    // A page in a plain WebKit view still has message handlers: none is used.
    const posted: unknown[] = [];
    g.webkit = { messageHandlers: { vexalune: { postMessage: (m: unknown) => posted.push(m) } } };
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    try {
      expect(requestSyncNow()).toBeUndefined();
      expect(posted).toEqual([]);
      expect(fetchSpy).not.toHaveBeenCalled();
    } finally {
      fetchSpy.mockRestore();
      delete g.webkit;
    }
  });

  it('sends vx_sync_now without payload and swallows a rejection', async () => {
    const sent: unknown[][] = [];
    let rejected = false;
    g.vexaluneShell = {
      invoke: (...args: unknown[]) => {
        sent.push(args);
        return Promise.reject('refused').catch((e) => {
          rejected = true;
          throw e;
        });
      },
    };
    expect(requestSyncNow()).toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual([['vx_sync_now']]);
    expect(rejected).toBe(true);
  });

  it('a shell whose invoke throws does not throw', () => {
    g.vexaluneShell = {
      invoke: () => {
        throw new Error('gone');
      },
    };
    expect(() => requestSyncNow()).not.toThrow();
  });
});
