// Builds the page for all browser tests, once for each state of its sources:
// the build is kept under node_modules/.cache/ by a hash of what goes into
// it, so a run with nothing changed takes the last one.

import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, readFile, rename, rm } from 'node:fs/promises';
import path from 'node:path';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';
import { ARTIFACTS_DIR, cataloguePath, FRONTEND_DIR } from '../support/fixtures';

declare module 'vitest' {
  export interface ProvidedContext {
    siteDir: string;
  }
}

/** What the build reads (paths relative to the page's folder), the installed packages' list among them. */
const BUILD_INPUTS = [
  'index.html',
  'package.json',
  'package-lock.json',
  'tsconfig.json',
  'vite.config.ts',
  'src',
  'tools',
  'public',
  'node_modules/.package-lock.json',
];
const CACHE_DIR = path.join(FRONTEND_DIR, 'node_modules/.cache/orbelin-browser-tests');

async function filesUnder(relative: string): Promise<string[]> {
  const full = path.join(FRONTEND_DIR, relative);
  if (!existsSync(full)) return [];
  const entries = await readdir(full, { withFileTypes: true, recursive: true }).catch(() => null);
  if (entries === null) return [relative];
  return entries.filter((e) => e.isFile()).map((e) => path.relative(FRONTEND_DIR, path.join(e.parentPath, e.name)));
}

/** A hash of the names and contents of every file the build reads. */
async function inputsHash(): Promise<string> {
  const files = (await Promise.all(BUILD_INPUTS.map(filesUnder))).flat().sort();
  const hash = createHash('sha256');
  for (const file of files) hash.update(file).update('\0').update(await readFile(path.join(FRONTEND_DIR, file))).update('\0');
  return hash.digest('hex').slice(0, 16);
}

/** Builds the page into dir, the analytics settings of the caller's environment left out. */
async function buildPage(dir: string): Promise<void> {
  const names = ['ORBELIN_ANALYTICS_URL', 'ORBELIN_ANALYTICS_SITE_ID', 'ORBELIN_ANALYTICS_INTEGRITY'];
  const saved = names.map((name) => process.env[name]);
  for (const name of names) delete process.env[name];
  try {
    await build({
      root: FRONTEND_DIR,
      configFile: path.join(FRONTEND_DIR, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir: dir, emptyOutDir: true },
    });
  } finally {
    names.forEach((name, i) => {
      if (saved[i] !== undefined) process.env[name] = saved[i];
    });
  }
}

export default async function setup(project: TestProject): Promise<void> {
  const siteDir = path.join(CACHE_DIR, `page-${await inputsHash()}`);
  if (!existsSync(path.join(siteDir, 'index.html'))) {
    await mkdir(CACHE_DIR, { recursive: true });
    // Built aside and moved into place whole; older builds go.
    const fresh = await mkdtemp(path.join(CACHE_DIR, 'building-'));
    await buildPage(fresh);
    for (const old of await readdir(CACHE_DIR)) {
      if (old.startsWith('page-')) await rm(path.join(CACHE_DIR, old), { recursive: true, force: true });
    }
    await rename(fresh, siteDir).catch(async (error: unknown) => {
      if (!existsSync(path.join(siteDir, 'index.html'))) throw error;
    });
  }
  project.provide('siteDir', siteDir);
  console.log(`Browser tests: catalogue ${path.relative(FRONTEND_DIR, cataloguePath())}`);
  console.log(`Browser tests: screenshots of the desktop and narrow layouts go to ${ARTIFACTS_DIR}`);
}
