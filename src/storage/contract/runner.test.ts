import { describe, expect, it } from 'vitest';
import { systemClock } from '../../domain/clock';
import { uuidIdSource } from '../../domain/ids';
import { BrowserRepository } from '../browser/indexeddb';
import type { NotesRepository } from '../repository';
import { casesFor, contractCases } from './cases';
import { runContractCases } from './runner';

describe('contract runner', () => {
  it('marks cases per store and keeps names unique', () => {
    const names = contractCases.map((c) => c.name);
    expect(new Set(names).size).toBe(names.length);
    expect(casesFor('browser').some((c) => c.only === 'native')).toBe(false);
    expect(casesFor('native').some((c) => c.only === 'browser')).toBe(false);
  });

  it('reports a store that breaks the contract instead of passing it', async () => {
    let n = 0;
    const broken = async (): Promise<NotesRepository> => {
      const repo = new BrowserRepository(uuidIdSource, systemClock, '0.1.0', `runner-${++n}`);
      // a store that reports a stale save as success
      const save = repo.saveNote.bind(repo);
      repo.saveNote = async (input) =>
        save({
          ...input,
          expectedRevision: (await repo.getNote(input.noteId))?.revision ?? input.expectedRevision,
        });
      return repo;
    };
    const results = await runContractCases('browser', broken, (name) =>
      name.startsWith('a stale save'),
    );
    expect(results).toHaveLength(1);
    expect(results[0]).toMatchObject({ passed: false });
    expect(results[0]!.error).toMatch(/^ContractFailure: stale save: expected a rejection/);
  });
});
