import type { NotesRepository } from '../repository';
import { casesFor, type ContractCase, type StoreKind } from './cases';

/** The outcome of one case, plain data so it can cross into a test driver. */
export interface CaseResult {
  name: string;
  passed: boolean;
  error?: string;
}

/** Runs one case on a store that `freshRepository` has just made and initialised. */
export async function runContractCase(
  contractCase: ContractCase,
  store: StoreKind,
  freshRepository: (caseName: string) => Promise<NotesRepository>,
): Promise<void> {
  const repo = await freshRepository(contractCase.name);
  await repo.initialize();
  await contractCase.run(repo, { store });
}

/**
 * Runs every case that applies to `store`, one fresh store each, in order,
 * and reports each outcome instead of stopping at the first failure.
 */
export async function runContractCases(
  store: StoreKind,
  freshRepository: (caseName: string) => Promise<NotesRepository>,
  select: (caseName: string) => boolean = () => true,
): Promise<CaseResult[]> {
  const results: CaseResult[] = [];
  for (const c of casesFor(store).filter((x) => select(x.name))) {
    try {
      await runContractCase(c, store, freshRepository);
      results.push({ name: c.name, passed: true });
    } catch (error) {
      const e = error as { name?: unknown; message?: unknown };
      results.push({
        name: c.name,
        passed: false,
        error: `${String(e?.name ?? 'Error')}: ${String(e?.message ?? error)}`,
      });
    }
  }
  return results;
}
