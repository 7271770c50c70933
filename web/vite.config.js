import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// Two pages, relative asset paths: the program serves the build output from its own
// scheme, so nothing may point at the site root.
export default defineConfig({
  base: './',
  plugins: [vue()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'index.html'),
        overlayV2: resolve(import.meta.dirname, 'overlayV2.html'),
      },
    },
  },
  test: {
    include: ['../tests/web/unit/**/*.test.js', '../tests/web/service/**/*.test.js'],
    environment: 'jsdom',
  },
  server: { fs: { allow: ['..'] } },
});
