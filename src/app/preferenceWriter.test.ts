import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPreferenceWriter } from './preferenceWriter';

afterEach(() => vi.useRealTimers());

describe('preference writer', () => {
  it('writes the last record once, after the delay', async () => {
    vi.useFakeTimers();
    const save = vi.fn(async (_record: number) => undefined);
    const writer = createPreferenceWriter(save, 250);
    writer.schedule(1);
    vi.advanceTimersByTime(200);
    writer.schedule(2);
    vi.advanceTimersByTime(249);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save.mock.calls).toEqual([[2]]);
  });

  it('flush writes a waiting record at once and waits for it; the timer then writes nothing', async () => {
    vi.useFakeTimers();
    let finish!: () => void;
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const writer = createPreferenceWriter(save, 250);
    writer.schedule('narrow panes');
    let flushed = false;
    const flushing = writer.flush().then(() => (flushed = true));
    await Promise.resolve();
    expect(save.mock.calls).toEqual([['narrow panes']]);
    expect(flushed).toBe(false);
    finish();
    await flushing;
    expect(flushed).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('flush waits for a write the timer already started', async () => {
    vi.useFakeTimers();
    let finish!: () => void;
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const writer = createPreferenceWriter(save, 250);
    writer.schedule(7);
    await vi.advanceTimersByTimeAsync(250);
    expect(save).toHaveBeenCalledTimes(1);
    let flushed = false;
    const flushing = writer.flush().then(() => (flushed = true));
    await Promise.resolve();
    expect(flushed).toBe(false);
    finish();
    await flushing;
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('a failed write does not reject flush; with nothing waiting flush writes nothing', async () => {
    const save = vi.fn(async () => {
      throw new Error('disk full');
    });
    const writer = createPreferenceWriter(save, 250);
    await writer.flush();
    expect(save).not.toHaveBeenCalled();
    writer.schedule(1);
    await expect(writer.flush()).resolves.toBeUndefined();
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('a newer record starts writing only after the older write ended', async () => {
    const finishes: (() => void)[] = [];
    const save = vi.fn(() => new Promise<void>((resolve) => finishes.push(resolve)));
    const writer = createPreferenceWriter(save, 250);
    writer.schedule('old');
    void writer.flush();
    writer.schedule('new');
    const flushing = writer.flush();
    await Promise.resolve();
    expect(save.mock.calls).toEqual([['old']]);
    finishes[0]?.();
    await vi.waitFor(() => expect(save.mock.calls).toEqual([['old'], ['new']]));
    finishes[1]?.();
    await flushing;
  });

  it('cancel drops the waiting record', () => {
    vi.useFakeTimers();
    const save = vi.fn(async () => undefined);
    const writer = createPreferenceWriter(save, 250);
    writer.schedule(1);
    writer.cancel();
    vi.advanceTimersByTime(1000);
    expect(save).not.toHaveBeenCalled();
  });
});
