// A seeded generator (mulberry32), so that a run's choices repeat with its seed.
export function seededRandom(seed) {
  let state = seed | 0;
  const next = () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (min, max) => min + Math.floor(next() * (max - min + 1));
  return {
    next,
    int,
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    // One key of `weights` ({ key: weight }), drawn by weight.
    weighted(weights) {
      const entries = Object.entries(weights).filter(([, w]) => w > 0);
      let at = next() * entries.reduce((sum, [, w]) => sum + w, 0);
      for (const [key, w] of entries) {
        at -= w;
        if (at < 0) return key;
      }
      return entries.at(-1)[0];
    },
    words(count) {
      const list = [
        'river',
        'lamp',
        'quiet',
        'paper',
        'stone',
        'orbit',
        'maple',
        'signal',
        'ember',
      ];
      return Array.from({ length: count }, () => list[Math.floor(next() * list.length)]).join(' ');
    },
  };
}

// The seed of this run: VEXALUNE_SOAK_SEED repeats an earlier one.
export function runSeed() {
  const given = process.env.VEXALUNE_SOAK_SEED;
  if (given !== undefined && given !== '') {
    const seed = Number(given);
    if (!Number.isInteger(seed)) throw new Error(`VEXALUNE_SOAK_SEED is not an integer: ${given}`);
    return seed;
  }
  return Math.floor(Math.random() * 2 ** 31);
}
