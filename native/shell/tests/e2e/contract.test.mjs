// The repository contract suite, every case for the native store, run
// through NativeRepository inside the real web view: one fresh application
// and data directory per case.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Driver } from './webdriver.mjs';
import { suiteDriver } from './app-session.mjs';

const bundle = readFileSync(process.env.CONTRACT_BUNDLE, 'utf8');

const driver = suiteDriver();

async function withHarness(fn) {
  const session = await driver.launch();
  try {
    await session.setScriptTimeout(60000);
    await session.execute(`${bundle}\nreturn true;`);
    return await fn(session);
  } finally {
    await session.quit().catch(() => {});
  }
}

const names = await (async () => {
  const d = await Driver.start();
  try {
    const s = await d.launch();
    try {
      await s.execute(`${bundle}\nreturn true;`);
      return await s.execute('return window.__vexaluneContract.names()');
    } finally {
      await s.quit().catch(() => {});
    }
  } finally {
    d.stop();
  }
})();

describe('repository contract through NativeRepository', () => {
  it('has cases for the native store', () => {
    assert.ok(names.length > 0);
  });
  for (const name of names) {
    it(name, async () => {
      const result = await withHarness((s) =>
        s.executeAsync(
          'const done = arguments[1]; window.__vexaluneContract.run(arguments[0]).then(done, (e) => done({ passed: false, error: String(e) }));',
          name,
        ),
      );
      assert.equal(result.passed, true, result.error);
    });
  }
});
