import { defineConfig } from 'vitest/config';
import SummaryReporter from './tests/support/summary_reporter';

// Unit tests of the page's pure parts, in Node.
export default defineConfig({
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
    reporters: ['default', new SummaryReporter('page-unit')],
  },
});
