import { describe, expect, it, vi } from 'vitest';
import { createCloseCoordinator } from './closeCoordinator';

function deps(
  overrides: { flushAll?: () => Promise<void>; authorizeExit?: () => Promise<void> } = {},
) {
  return {
    flushAll: vi.fn(overrides.flushAll ?? (async () => undefined)),
    authorizeExit: vi.fn(overrides.authorizeExit ?? (async () => undefined)),
    setSaving: vi.fn<(saving: boolean) => void>(),
    onError: vi.fn<(error: unknown) => void>(),
  };
}

describe('close coordinator', () => {
  it('two quick requests save once and authorise once', async () => {
    const d = deps();
    const c = createCloseCoordinator(d);
    const a = c.requestClose();
    const b = c.requestClose();
    expect(c.isSaving()).toBe(true);
    await Promise.all([a, b]);
    expect(d.flushAll).toHaveBeenCalledTimes(1);
    expect(d.authorizeExit).toHaveBeenCalledTimes(1);
    expect(d.setSaving.mock.calls).toEqual([[true], [false]]);
    expect(c.isAuthorized()).toBe(true);
    await c.requestClose();
    expect(d.flushAll).toHaveBeenCalledTimes(1);
  });

  it('a failed save keeps the window open; the next request saves again', async () => {
    const failure = new Error('Revision conflict');
    const flushAll = vi.fn().mockRejectedValueOnce(failure).mockResolvedValue(undefined);
    const d = deps({ flushAll });
    const c = createCloseCoordinator(d);
    await c.requestClose();
    expect(d.onError).toHaveBeenCalledWith(failure);
    expect(d.authorizeExit).not.toHaveBeenCalled();
    expect(c.isAuthorized()).toBe(false);
    expect(c.isSaving()).toBe(false);
    await c.requestClose();
    expect(d.authorizeExit).toHaveBeenCalledTimes(1);
    expect(c.isAuthorized()).toBe(true);
  });

  it('a refused authorisation is tried again on the next request', async () => {
    const authorizeExit = vi
      .fn()
      .mockRejectedValueOnce(new Error('refused'))
      .mockResolvedValue(undefined);
    const d = deps({ authorizeExit });
    const c = createCloseCoordinator(d);
    await c.requestClose();
    expect(c.isAuthorized()).toBe(false);
    await c.requestClose();
    expect(d.flushAll).toHaveBeenCalledTimes(2);
    expect(c.isAuthorized()).toBe(true);
  });
});
