import { defineConfig } from 'vitest/config';
import SummaryReporter from './tests/support/summary_reporter';

// The built page in Debian's Chromium, one test file at a time (two cores),
// all in one process that keeps its imports from file to file (isolate:
// false): Playwright and the test support load once, while each file still
// starts and stops its own browser, servers and processes.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    reporters: ['default', new SummaryReporter('page-browser')],
    globalSetup: ['tests/browser/global_setup.ts'],
    fileParallelism: false,
    isolate: false,
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
