import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page lives in src/; the native shell embeds dist/.
export default defineConfig({
  root: 'src',
  base: './',
  plugins: [react()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    sourcemap: true,
  },
});
