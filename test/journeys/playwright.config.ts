/**
 * The user journeys: the built application in Debian's Chromium with the
 * in-browser store, one fresh browser profile per journey. Run by
 * `make test-browser` after the browser suites, whose settings they share.
 */
import { defineConfig } from '@playwright/test';
import { resolve } from 'node:path';
import browserSuites from '../browser/playwright.config';

export default defineConfig({
  ...browserSuites,
  testDir: resolve(import.meta.dirname),
  testMatch: '**/*.journey.ts',
  outputDir: resolve(import.meta.dirname, '../../build/journey-results'),
  timeout: 120_000,
  expect: { timeout: 15_000 },
  use: { ...browserSuites.use, acceptDownloads: true },
});
