import { describe, it } from 'vitest';
import { systemClock } from '../../domain/clock';
import { uuidIdSource } from '../../domain/ids';
import { casesFor } from '../contract/cases';
import { BrowserRepository } from './indexeddb';

let database = 0;

describe('repository contract: in-browser store', () => {
  for (const c of casesFor('browser')) {
    it(c.name, async () => {
      database += 1;
      const repo = new BrowserRepository(uuidIdSource, systemClock, '0.1.0', `contract-${database}`);
      await repo.initialize();
      await c.run(repo, { store: 'browser' });
    });
  }
});
