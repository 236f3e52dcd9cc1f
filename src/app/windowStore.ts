import { useState, useSyncExternalStore } from 'react';

/**
 * A window's one state, changed only by actions through its `apply`: what
 * the window renders and what its flows read while they wait are the same
 * state.
 */
export interface WindowStore<S, A> {
  get(): S;
  dispatch(action: A): void;
  subscribe(listener: () => void): () => void;
}

export function createWindowStore<S, A>(apply: (s: S, a: A) => S, initial: S): WindowStore<S, A> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    dispatch(action) {
      const next = apply(state, action);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The window's store, made once, and its state as rendered now. */
export function useWindowStore<S, A>(
  apply: (s: S, a: A) => S,
  initial: () => S,
): [S, WindowStore<S, A>] {
  const [store] = useState(() => createWindowStore(apply, initial()));
  const state = useSyncExternalStore(store.subscribe, store.get);
  return [state, store];
}
