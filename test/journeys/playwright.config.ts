/**
 * The user journeys: the built application in Debian's Chromium with the
 * in-browser store, one fresh browser profile per journey. Run by
 * `make test-browser` after the browser suites.
 */
import { defineConfig } from '@playwright/test';
import { resolve } from 'node:path';
import { CHROMIUM_ARGS } from '../browser/playwright.config';

export default defineConfig({
  testDir: resolve(import.meta.dirname),
  testMatch: '**/*.journey.ts',
  outputDir: resolve(import.meta.dirname, '../../build/journey-results'),
  fullyParallel: true,
  workers: Number(process.env.BROWSER_TEST_WORKERS ?? 2),
  timeout: 120_000,
  expect: { timeout: 15_000 },
  forbidOnly: Boolean(process.env.CI),
  reporter: [['list'], [resolve(import.meta.dirname, '../browser/summaryReporter.ts')]],
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: CHROMIUM_ARGS,
    },
    trace: process.env.BROWSER_TEST_TRACE ? 'retain-on-failure' : 'off',
  },
});
