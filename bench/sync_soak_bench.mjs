// The longer soak: four instances, A starting with 2 000 notes in 40
// folders, a minute of workload over a clean link and two through the
// proxy's faults with a 20 s outage, then nudges until they agree. Prints
// the time from the faults' end to agreement, the edit propagation while the
// link was clean, and each machine's requests, bytes and peak memory; any
// fault the checks find is printed and fails the run. VEXALUNE_SOAK_SEED
// repeats a seed; VEXALUNE_SOAK_SCALE (default 1) scales the phases.
import './bench_support.mjs';
import { runSeed } from '../native/bridge/tests/soak/random.mjs';
import { describeFigures, runSoak } from '../native/bridge/tests/soak/soak.mjs';

const scale = Number(process.env.VEXALUNE_SOAK_SCALE ?? 1);
const result = await runSoak(
  {
    seed: runSeed(),
    seedNotes: 2000,
    seedFolders: 40,
    cleanMs: 60000 * scale,
    faultMs: 120000 * scale,
    outageMs: 20000,
    agreeWithinMs: 240000,
  },
  (line) => console.log(`sync soak: ${line}`),
);
for (const line of describeFigures(result.figures)) console.log(`sync soak: ${line}`);
if (result.problems.length > 0) {
  console.log(`sync soak: seed ${result.seed} found ${result.problems.length} faults:`);
  for (const p of result.problems) console.log(`  ${p}`);
  process.exitCode = 1;
}
