import { describe, expect, it } from 'vitest';
import {
  NotFoundError,
  PersistenceError,
  RevisionConflictError,
  ValidationError,
} from '../domain/errors';
import { mapError } from './shellCall';

describe('mapError', () => {
  const cases: Array<[string, unknown, (e: unknown) => void]> = [
    [
      'conflict with details',
      {
        code: 'revision-conflict',
        message: 'ignored',
        noteId: 'n1',
        expectedRevision: 3,
        actualRevision: 5,
      },
      (e) => {
        expect(e).toBeInstanceOf(RevisionConflictError);
        const c = e as RevisionConflictError;
        expect([c.noteId, c.expectedRevision, c.actualRevision]).toEqual(['n1', 3, 5]);
        expect(c.message).toBe('Revision conflict for note n1: expected 3, found 5');
      },
    ],
    [
      'conflict without details',
      { code: 'revision-conflict', message: 'x' },
      (e) => {
        const c = e as RevisionConflictError;
        expect([c.noteId, c.expectedRevision, c.actualRevision]).toEqual(['', -1, -1]);
      },
    ],
    [
      'not-found keeps the native message exactly',
      { code: 'not-found', message: 'Note abc not found' },
      (e) => {
        expect(e).toBeInstanceOf(NotFoundError);
        expect((e as NotFoundError).message).toBe('Note abc not found');
        expect((e as NotFoundError).code).toBe('not-found');
      },
    ],
    [
      'validation',
      { code: 'validation', message: 'Folder name cannot be empty' },
      (e) => {
        expect(e).toBeInstanceOf(ValidationError);
        expect((e as ValidationError).message).toBe('Folder name cannot be empty');
      },
    ],
    [
      'persistence keeps the object as cause',
      { code: 'persistence', message: 'Database not initialized' },
      (e) => {
        expect(e).toBeInstanceOf(PersistenceError);
        expect((e as PersistenceError).message).toBe('Database not initialized');
        expect((e as PersistenceError).cause).toEqual({
          code: 'persistence',
          message: 'Database not initialized',
        });
      },
    ],
    [
      'plain text from the shell',
      'Command vx_nope not found',
      (e) => {
        expect(e).toBeInstanceOf(PersistenceError);
        expect((e as PersistenceError).message).toBe('Command vx_nope not found');
      },
    ],
    [
      'a number',
      42,
      (e) =>
        expect((e as PersistenceError).message).toBe(
          'The shell refused the call without a reason: 42',
        ),
    ],
    [
      'an object without a text code',
      { code: 7, message: 'm' },
      (e) =>
        expect((e as PersistenceError).message).toBe(
          'The shell refused the call without a reason: [object Object]',
        ),
    ],
    [
      'an error the web view raised',
      new RangeError('Out of memory'),
      (e) => expect((e as PersistenceError).message).toBe('RangeError: Out of memory'),
    ],
  ];
  it.each(cases)('%s', (_name, input, check) => check(mapError(input)));
});
