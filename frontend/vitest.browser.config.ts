import { defineConfig } from 'vitest/config';
import SummaryReporter from './tests/support/summary_reporter';

// The built page in Debian's Chromium, one test file at a time (two cores).
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    reporters: ['default', new SummaryReporter('page-browser')],
    globalSetup: ['tests/browser/global_setup.ts'],
    fileParallelism: false,
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
