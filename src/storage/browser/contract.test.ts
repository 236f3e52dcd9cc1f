import { describe, it } from 'vitest';
import { systemClock } from '../../domain/clock';
import { uuidIdSource } from '../../domain/ids';
import { casesFor } from '../contract/cases';
import { runContractCase } from '../contract/runner';
import { BrowserRepository } from './indexeddb';

let database = 0;
const freshStore = async () =>
  new BrowserRepository(uuidIdSource, systemClock, '0.1.0', `contract-${++database}`);

describe('repository contract: in-browser store', () => {
  for (const c of casesFor('browser')) {
    it(c.name, () => runContractCase(c, 'browser', freshStore));
  }
});
