import type { Id } from './types';

/** Supplies new ids. */
export interface IdSource {
  next(): Id;
}

/** Random UUID version 4 ids, with a weaker fallback where the platform offers none. */
export const uuidIdSource: IdSource = {
  next(): Id {
    const c = globalThis.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    return `id-${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
  },
};

/** Deterministic ids "{prefix}-1", "{prefix}-2", ... for tests and fixtures. */
export function sequentialIdSource(prefix = 'id'): IdSource {
  let counter = 0;
  return {
    next(): Id {
      counter += 1;
      return `${prefix}-${counter}`;
    },
  };
}
