import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Builds the contract harness as one classic script for WebDriver to inject.
export default defineConfig({
  root: resolve(import.meta.dirname),
  logLevel: 'warn',
  build: {
    outDir:
      process.env.CONTRACT_BUNDLE_DIR ?? resolve(import.meta.dirname, '../../../../build/e2e'),
    emptyOutDir: false,
    minify: false,
    lib: {
      entry: resolve(import.meta.dirname, 'contractEntry.ts'),
      formats: ['iife'],
      name: 'VexaluneContractBundle',
      fileName: () => 'contract-bundle.js',
    },
  },
});
