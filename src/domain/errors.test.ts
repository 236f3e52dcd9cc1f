import { describe, expect, it } from 'vitest';
import {
  NotFoundError,
  PersistenceError,
  QuotaError,
  RepositoryError,
  RevisionConflictError,
  ValidationError,
} from './errors';

describe('repository errors', () => {
  it.each<[string, RepositoryError, string, string, string]>([
    ['base', new RepositoryError('m', 'x'), 'RepositoryError', 'x', 'm'],
    [
      'conflict',
      new RevisionConflictError('abc', 3, 5),
      'RevisionConflictError',
      'revision-conflict',
      'Revision conflict for note abc: expected 3, found 5',
    ],
    [
      'not found',
      new NotFoundError('Note abc'),
      'NotFoundError',
      'not-found',
      'Note abc not found',
    ],
    [
      'not found, native text kept',
      NotFoundError.fromMessage('Folder x not found'),
      'NotFoundError',
      'not-found',
      'Folder x not found',
    ],
    ['validation', new ValidationError('bad'), 'ValidationError', 'validation', 'bad'],
    ['persistence', new PersistenceError('disk'), 'PersistenceError', 'persistence', 'disk'],
    ['quota', new QuotaError(), 'QuotaError', 'quota', 'Storage quota exceeded'],
  ])('%s', (_name, error, name, code, message) => {
    expect(error).toBeInstanceOf(RepositoryError);
    expect(error).toBeInstanceOf(Error);
    expect([error.name, error.code, error.message]).toEqual([name, code, message]);
  });

  it('keeps conflict details and causes', () => {
    const conflict = new RevisionConflictError('n', 1, 2);
    expect([conflict.noteId, conflict.expectedRevision, conflict.actualRevision]).toEqual([
      'n',
      1,
      2,
    ]);
    const cause = new Error('low level');
    expect(new PersistenceError('x', cause).cause).toBe(cause);
    expect(new QuotaError()).toBeInstanceOf(PersistenceError);
    expect(new NotFoundError('x')).not.toBeInstanceOf(ValidationError);
  });
});
