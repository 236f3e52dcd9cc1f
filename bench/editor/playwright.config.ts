/**
 * The editor's typing benchmark in Debian's Chromium: `make bench` runs it
 * after the test pages are built. It prints figures and asserts nothing.
 */
import { defineConfig } from '@playwright/test';
import { resolve } from 'node:path';
import browserTests from '../../test/browser/playwright.config';

export default defineConfig({
  ...browserTests,
  testDir: resolve(import.meta.dirname),
  testMatch: '**/*.bench.ts',
  outputDir: resolve(import.meta.dirname, '../../build/bench-results'),
  workers: 1,
  timeout: 300_000,
  reporter: [['list']],
  use: { ...browserTests.use, trace: 'off' },
});
