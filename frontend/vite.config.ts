import { defineConfig } from 'vite';
import { analyticsTagPlugin } from './tools/analytics_tag';

export default defineConfig({
  // Relative asset paths: the host serves dist/ at the root of its own scheme.
  base: './',
  plugins: [analyticsTagPlugin(process.env)],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // Both engines that show the page support module preloading natively.
    modulePreload: { polyfill: false },
  },
});
