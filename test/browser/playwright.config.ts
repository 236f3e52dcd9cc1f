/**
 * Browser suites: Playwright driving Debian's Chromium (never a downloaded
 * browser). Run with `make test-browser`; see README.md, "Browser tests".
 */
import { defineConfig } from '@playwright/test';
import { resolve } from 'node:path';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export default defineConfig({
  testDir: resolve(import.meta.dirname),
  testMatch: '**/*.spec.ts',
  outputDir: resolve(import.meta.dirname, '../../build/browser-results'),
  fullyParallel: true,
  workers: Number(process.env.BROWSER_TEST_WORKERS ?? 2),
  timeout: 30_000,
  expect: { timeout: 5_000 },
  forbidOnly: Boolean(process.env.CI),
  reporter: [['list'], [resolve(import.meta.dirname, 'summaryReporter.ts')]],
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: CHROMIUM_ARGS,
    },
    trace: 'retain-on-failure',
  },
});
