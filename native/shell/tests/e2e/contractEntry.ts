// Test-only bundle injected into the real web view: runs one case of the
// repository contract suite through NativeRepository against the native store.
import { casesFor, runContractCase } from '../../../../src/storage/contract';
import { NativeRepository } from '../../../../src/storage/native/nativeRepository';

interface ContractHarness {
  names(): string[];
  run(name: string): Promise<{ passed: boolean; error?: string }>;
}

const harness: ContractHarness = {
  names: () => casesFor('native').map((c) => c.name),
  async run(name) {
    const found = casesFor('native').find((c) => c.name === name);
    if (!found) return { passed: false, error: `no case named ${name}` };
    try {
      await runContractCase(found, 'native', async () => new NativeRepository());
      return { passed: true };
    } catch (error) {
      const e = error as { name?: unknown; message?: unknown };
      return {
        passed: false,
        error: `${String(e?.name ?? 'Error')}: ${String(e?.message ?? error)}`,
      };
    }
  },
};

(window as unknown as { __vexaluneContract: ContractHarness }).__vexaluneContract = harness;
