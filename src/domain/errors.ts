/** Codes that callers use to classify a failed repository operation. */
export type RepositoryErrorCode =
  'revision-conflict' | 'not-found' | 'validation' | 'persistence' | 'quota' | (string & {});

/** Base of every failure a `NotesRepository` reports; `message` is shown to the user as it is. */
export class RepositoryError extends Error {
  readonly code: RepositoryErrorCode;

  constructor(message: string, code: RepositoryErrorCode) {
    super(message);
    this.name = 'RepositoryError';
    this.code = code;
  }
}

/** A save whose expected revision differs from the stored one. */
export class RevisionConflictError extends RepositoryError {
  readonly noteId: string;
  readonly expectedRevision: number;
  readonly actualRevision: number;

  constructor(noteId: string, expectedRevision: number, actualRevision: number) {
    super(
      `Revision conflict for note ${noteId}: expected ${expectedRevision}, found ${actualRevision}`,
      'revision-conflict',
    );
    this.name = 'RevisionConflictError';
    this.noteId = noteId;
    this.expectedRevision = expectedRevision;
    this.actualRevision = actualRevision;
  }
}

/** A named record is missing; built from a description such as "Note abc". */
export class NotFoundError extends RepositoryError {
  constructor(what: string) {
    super(`${what} not found`, 'not-found');
    this.name = 'NotFoundError';
  }

  /** Keeps a message that already ends in " not found" (as the native store sends it) exactly. */
  static fromMessage(message: string): NotFoundError {
    const error = new NotFoundError('');
    error.message = message;
    return error;
  }
}

/** Input that the rules refuse. */
export class ValidationError extends RepositoryError {
  constructor(message: string) {
    super(message, 'validation');
    this.name = 'ValidationError';
  }
}

/** The backing store failed; `cause` holds the underlying failure when there is one. */
export class PersistenceError extends RepositoryError {
  override readonly cause?: unknown;

  constructor(message: string, cause?: unknown, code: RepositoryErrorCode = 'persistence') {
    super(message, code);
    this.name = 'PersistenceError';
    if (cause !== undefined) this.cause = cause;
  }
}

/** The browser's storage quota is exhausted. */
export class QuotaError extends PersistenceError {
  constructor(message = 'Storage quota exceeded', cause?: unknown) {
    super(message, cause, 'quota');
    this.name = 'QuotaError';
  }
}

export function isRepositoryError(value: unknown): value is RepositoryError {
  return value instanceof RepositoryError;
}
