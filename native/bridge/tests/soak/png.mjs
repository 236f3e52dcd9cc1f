// Small PNG pictures, each with its own pixels, so that every picture has
// bytes (and a digest) of its own.
import { rgbPng } from '../../../shell/tests/e2e/big-inputs.mjs';

// A size x size RGB picture whose pixels come from `random` (a seeded generator).
export function smallPng(random, size = 8) {
  const rows = Buffer.alloc(size * (1 + size * 3));
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size * 3; x++) rows[y * (1 + size * 3) + 1 + x] = random.int(0, 255);
  return rgbPng(size, size, rows);
}
