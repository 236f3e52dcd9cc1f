// Four real application instances on one sync server and user, behind the
// fault proxy, under a seeded random workload: at the end every library is
// the same, each record is its latest acknowledged write, and every machine
// said "ok" only once it was so. The seed is printed; VEXALUNE_SOAK_SEED
// repeats it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { runSeed } from './soak/random.mjs';
import { describeFigures, runSoak } from './soak/soak.mjs';

describe('four machines through a flaky link', () => {
  it('end with equal libraries that hold every acknowledged write', async (t) => {
    const { problems, figures } = await runSoak({ seed: runSeed() }, (line) => t.diagnostic(line));
    for (const line of describeFigures(figures)) t.diagnostic(line);
    for (const p of problems) for (const line of `fault: ${p}`.split('\n')) t.diagnostic(line);
    assert.equal(
      problems.length,
      0,
      `${problems.length} faults: ${problems.map((p) => p.split('\n')[0]).join('; ')}`,
    );
  });
});
