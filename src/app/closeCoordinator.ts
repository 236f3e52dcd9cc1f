export interface CloseCoordinatorDeps {
  flushAll: () => Promise<void>;
  authorizeExit: () => void | Promise<void>;
  setSaving: (saving: boolean) => void;
  onError: (error: unknown) => void;
}

export interface CloseCoordinator {
  /** Saves, then authorises the close once; never rejects. */
  requestClose: () => Promise<void>;
  isAuthorized: () => boolean;
  isSaving: () => boolean;
}

/** Saves every draft before authorising a close; a failure keeps the window open. */
export function createCloseCoordinator(deps: CloseCoordinatorDeps): CloseCoordinator {
  let authorized = false;
  let inFlight: Promise<void> | null = null;

  const run = async () => {
    deps.setSaving(true);
    try {
      await deps.flushAll();
      await deps.authorizeExit();
      authorized = true;
    } catch (error) {
      deps.onError(error);
    } finally {
      deps.setSaving(false);
      inFlight = null;
    }
  };

  return {
    requestClose() {
      if (authorized) return Promise.resolve();
      if (inFlight) return inFlight;
      inFlight = run();
      return inFlight;
    },
    isAuthorized: () => authorized,
    isSaving: () => inFlight !== null,
  };
}
