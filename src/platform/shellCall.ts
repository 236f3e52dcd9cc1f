import {
  NotFoundError,
  PersistenceError,
  RepositoryError,
  RevisionConflictError,
  ValidationError,
} from '../domain/errors';
import { nativeShell } from './nativeShell';

function textOr<T>(value: unknown, fallback: T): string | T {
  return typeof value === 'string' ? value : fallback;
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' ? value : fallback;
}

// The reason of a rejection that carries no native error: its text, or the
// message of the error the web view raised (a reply too large for memory...).
function failureText(err: unknown): string {
  if (typeof err === 'string' && err !== '') return err;
  if (err instanceof Error && err.message !== '') return `${err.name}: ${err.message}`;
  return `The shell refused the call without a reason: ${String(err)}`;
}

/** Turns a rejected command into the repository's typed error. */
export function mapError(err: unknown): RepositoryError {
  if (typeof err === 'object' && err !== null) {
    const e = err as Record<string, unknown>;
    if (typeof e.code === 'string') {
      const message = textOr(e.message, '');
      switch (e.code) {
        case 'revision-conflict':
          return new RevisionConflictError(
            textOr(e.noteId, ''),
            numberOr(e.expectedRevision, -1),
            numberOr(e.actualRevision, -1),
          );
        case 'not-found':
          return NotFoundError.fromMessage(message);
        case 'validation':
          return new ValidationError(message);
        default:
          return new PersistenceError(message, err);
      }
    }
  }
  return new PersistenceError(failureText(err), err);
}

/**
 * Calls a shell command; a refusal becomes the typed error of its native code and message.
 * `reply` asks for a transport form of the reply that the command offers; `lane`
 * names the calls that the command's own cancel may stop.
 */
export async function call<T>(
  command: string,
  payload?: unknown,
  reply?: string,
  lane?: string,
): Promise<T> {
  try {
    const shell = nativeShell();
    if (payload === undefined) return await shell.invoke<T>(command);
    const args: Record<string, unknown> = { payload };
    if (reply !== undefined) args.reply = reply;
    if (lane !== undefined) args.lane = lane;
    return await shell.invoke<T>(command, args);
  } catch (err) {
    throw mapError(err);
  }
}
