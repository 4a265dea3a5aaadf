// Builds the page once for all browser tests, into a temporary folder.

import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';
import { ARTIFACTS_DIR, cataloguePath, FRONTEND_DIR } from '../support/fixtures';

declare module 'vitest' {
  export interface ProvidedContext {
    siteDir: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const siteDir = await mkdtemp(path.join(os.tmpdir(), 'orbelin-page-'));
  // The analytics settings of the caller's environment must not leak into the test build.
  const saved = {
    url: process.env['ORBELIN_ANALYTICS_URL'],
    site: process.env['ORBELIN_ANALYTICS_SITE_ID'],
    integrity: process.env['ORBELIN_ANALYTICS_INTEGRITY'],
  };
  delete process.env['ORBELIN_ANALYTICS_URL'];
  delete process.env['ORBELIN_ANALYTICS_SITE_ID'];
  delete process.env['ORBELIN_ANALYTICS_INTEGRITY'];
  try {
    await build({
      root: FRONTEND_DIR,
      configFile: path.join(FRONTEND_DIR, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir: siteDir, emptyOutDir: true },
    });
  } finally {
    if (saved.url !== undefined) process.env['ORBELIN_ANALYTICS_URL'] = saved.url;
    if (saved.site !== undefined) process.env['ORBELIN_ANALYTICS_SITE_ID'] = saved.site;
    if (saved.integrity !== undefined) process.env['ORBELIN_ANALYTICS_INTEGRITY'] = saved.integrity;
  }
  project.provide('siteDir', siteDir);
  console.log(`Browser tests: catalogue ${path.relative(FRONTEND_DIR, cataloguePath())}`);
  console.log(`Browser tests: screenshots of the desktop and narrow layouts go to ${ARTIFACTS_DIR}`);
  return async () => {
    await rm(siteDir, { recursive: true, force: true });
  };
}
