import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { fileURLToPath } from 'node:url';

// The tests live in the repository's tests/web folder, outside this package: their
// bare imports resolve to this package's modules (one copy of each).
const testPackages = ['vue', 'vue-router', 'pinia', 'pinia-plugin-persistedstate', 'axios', 'crypto-js'];
const testAlias = testPackages.map((name) => ({
  find: new RegExp(`^${name}$`),
  replacement: fileURLToPath(import.meta.resolve(name)),
}));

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
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        overlayV2: fileURLToPath(new URL('./overlayV2.html', import.meta.url)),
      },
    },
  },
  test: {
    include: ['../tests/web/unit/**/*.test.js', '../tests/web/service/**/*.test.js'],
    environment: 'jsdom',
    alias: testAlias,
  },
  server: { fs: { allow: ['..'] } },
});
