/** Writes the remembered view some time after its last change; `flush` writes it at once. */
export interface PreferenceWriter<T> {
  /** Replaces any waiting record; the write happens `delayMs` after the last call. */
  schedule(record: T): void;
  /** Writes the waiting record now and waits for every write started so far. */
  flush(): Promise<void>;
  /** Drops the waiting record without writing it. */
  cancel(): void;
}

export function createPreferenceWriter<T>(
  save: (record: T) => Promise<unknown>,
  delayMs: number,
): PreferenceWriter<T> {
  let waiting: { record: T } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Writes run one after another, so an older record never lands last.
  let lastWrite: Promise<void> = Promise.resolve();
  let writing = 0;

  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const writeWaiting = () => {
    clearTimer();
    if (!waiting) return;
    const { record } = waiting;
    waiting = null;
    // Preferences are best effort: a failed write must not block the window.
    const settled = () => {
      writing -= 1;
    };
    const write = writing > 0 ? lastWrite.then(() => save(record)) : save(record);
    writing += 1;
    lastWrite = write.then(settled, settled);
  };

  return {
    schedule(record) {
      clearTimer();
      waiting = { record };
      timer = setTimeout(writeWaiting, delayMs);
    },
    async flush() {
      writeWaiting();
      await lastWrite;
    },
    cancel() {
      clearTimer();
      waiting = null;
    },
  };
}
