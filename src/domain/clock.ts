import type { Timestamp } from './types';

export interface Clock {
  now(): Timestamp;
}

export interface FixedClock extends Clock {
  set(t: Timestamp): void;
  advance(ms: number): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
};

/** A controllable clock for tests. */
export function fixedClock(start: Timestamp): FixedClock {
  let current = start;
  return {
    now: () => current,
    set(t: Timestamp) {
      current = t;
    },
    advance(ms: number) {
      current += ms;
    },
  };
}
