import { defineConfig } from 'vite';
import { analyticsTagPlugin } from './tools/analytics_tag';
import { thirdPartyLicencesPlugin } from './tools/third_party_licences';

export default defineConfig({
  // Relative asset paths: the host serves dist/ at the root of its own scheme.
  base: './',
  // The licences of the npm packages in the bundle go next to it: the Debian
  // package installs the list with its documentation.
  plugins: [analyticsTagPlugin(process.env), thirdPartyLicencesPlugin()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // Both engines that show the page support module preloading natively.
    modulePreload: { polyfill: false },
  },
});
