/**
 * Shared fixtures of the browser suites. A spec imports `test` and `expect`
 * from here; every worker serves the built application (dist/) under
 * "/app/" and the built test pages under "/pages/" on its own loopback port,
 * and `baseURL` points there, so `page.goto('/app/index.html')` or
 * `page.goto('/pages/editor.html')` just work.
 */
import { test as base, expect } from '@playwright/test';
import { resolve } from 'node:path';
import { startStaticServer, type StaticServer } from './staticServer';

const repoRoot = resolve(import.meta.dirname, '../..');

/** Where the test pages are built (`npm run build:test-pages`). */
export const TEST_PAGES_DIR = resolve(repoRoot, process.env.BUILD_DIR ?? 'build', 'browser-pages');
/** The application as `make ui` builds it. */
export const APP_DIR = resolve(repoRoot, 'dist');

export const test = base.extend<{ failOnPageErrors: void }, { staticServer: StaticServer }>({
  // An uncaught error in the page fails the test that caused it.
  failOnPageErrors: [
    async ({ page }, use) => {
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await use();
      expect(errors, 'uncaught errors in the page').toEqual([]);
    },
    { auto: true },
  ],
  staticServer: [
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const server = await startStaticServer({ '/app/': APP_DIR, '/pages/': TEST_PAGES_DIR });
      await use(server);
      await server.close();
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ staticServer }, use) => {
    await use(staticServer.origin);
  },
});

export { expect };
