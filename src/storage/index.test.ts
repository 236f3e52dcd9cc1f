import { afterEach, describe, expect, it } from 'vitest';
import { BrowserRepository } from './browser/indexeddb';
import { createRepository } from './index';
import { NativeRepository } from './native/nativeRepository';

const g = window as unknown as Record<string, unknown>;

afterEach(() => {
  delete g.vexaluneShell;
});

describe('createRepository', () => {
  it('serves the in-browser store outside the shell and sends no command', async () => {
    const repo = createRepository();
    expect(repo).toBeInstanceOf(BrowserRepository);
    await repo.initialize();
    await repo.createNote({ folderId: (await repo.listFolders())[0]!.id });
    // No shell global was ever needed.
    expect(g.vexaluneShell).toBeUndefined();
  });

  it('serves the native store inside the shell', () => {
    g.vexaluneShell = { invoke: () => Promise.resolve(null) };
    expect(createRepository()).toBeInstanceOf(NativeRepository);
  });
});
