import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Refuses the imports that match any of the patterns.
const restrictImports = (...patterns) => ({ 'no-restricted-imports': ['error', { patterns }] });
// A layer's sources (not its tests) and what they must not import.
const layer = (files, ...patterns) => ({
  files,
  ignores: ['**/*.test.{ts,tsx}'],
  rules: restrictImports(...patterns),
});
const STORE_THROUGH_INDEX = {
  regex: '(^|/)storage/(?!index$).+',
  message: 'Reach the store only through src/storage/index.ts.',
};

export default tseslint.config(
  { ignores: ['build/', 'build-*/', 'dist/', 'node_modules/', '.tools/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // A promise left alone loses its failure: await it, or mark it `void`
      // where its failure is handled in the chain.
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
      '@typescript-eslint/no-unused-vars': 'off',
    },
  },
  // Injected into the page as an expression the shell calls with the label.
  {
    files: ['native/shell/gtk/ipc_bridge.js', 'native/shell/tests/e2e/bare-page/**/*.js'],
    languageOptions: { globals: globals.browser, sourceType: 'script' },
    rules: { '@typescript-eslint/no-unused-expressions': 'off' },
  },
  // The shared records and rules stand alone: nothing of storage, platform,
  // app or features.
  {
    files: ['src/domain/**/*.{ts,tsx}'],
    rules: restrictImports({
      regex: '^\\.\\./',
      message: 'src/domain imports nothing of the other folders.',
    }),
  },
  // The layers of the interface, from the bottom up: domain, platform (the
  // shell calls), storage, app (the window controllers), features (the
  // components). Each imports nothing of a layer above it; features and app
  // reach the store only through src/storage/index.ts.
  layer(['src/platform/**/*.{ts,tsx}'], {
    regex: '^\\.\\./(app|features|storage)(/|$)',
    message: 'The shell calls import nothing of the store, the windows or components.',
  }),
  layer(['src/storage/**/*.{ts,tsx}'], {
    regex: '^\\.\\./(\\.\\./)?(app|features)(/|$)',
    message: 'The store imports nothing of the windows or components.',
  }),
  layer(['src/features/**/*.{ts,tsx}'], STORE_THROUGH_INDEX, {
    regex: '^\\.\\./\\.\\./app(/|$)',
    message: 'Components import nothing of the window controllers in src/app.',
  }),
  layer(['src/app/**/*.{ts,tsx}', 'src/*.tsx'], STORE_THROUGH_INDEX),
);
