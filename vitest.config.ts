import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    root: '.',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'jsdom',
    setupFiles: ['./test/setup.ts'],
    reporters: ['default', './test/summaryReporter.ts'],
    // The heavier store cases take several seconds on a machine shared by many builds.
    testTimeout: 30_000,
  },
});
