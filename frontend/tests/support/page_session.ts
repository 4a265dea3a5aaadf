// One Chromium and one site server for a test file, and the page each test
// opens: closed after the test, which fails if the page saw an error or a
// content-security-policy violation.

import { mkdirSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, inject } from 'vitest';
import { launchChromium } from './chromium';
import { ARTIFACTS_DIR } from './fixtures';
import { defaultHostData, openPage, type OpenedPage, type OpenOptions } from './harness';
import { startSiteServer, type SiteServer } from './site_server';

export interface PageSession {
  /** The file's browser; set up before its first test. */
  readonly browser: Browser;
  /** The site server with the built page; set up before the file's first test. */
  readonly server: SiteServer;
  /** Opens the page inside a stand-in host, with the catalogue and its trajectories unless options.host says otherwise. */
  open(options?: OpenOptions): Promise<Page>;
}

/** Registers the file's set-up and clean-up hooks; call once at the top of a test file. */
export function usePageSession(): PageSession {
  let browser: Browser | undefined;
  let server: SiteServer | undefined;
  let opened: OpenedPage | undefined;

  beforeAll(async () => {
    mkdirSync(ARTIFACTS_DIR, { recursive: true });
    browser = await launchChromium();
    server = await startSiteServer({ siteDir: inject('siteDir') });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  afterEach(async () => {
    if (opened) expect(opened.problems).toEqual([]);
    await opened?.close();
    opened = undefined;
  });

  const setUp = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('The page session is used before its set-up ran');
    return value;
  };
  return {
    get browser() {
      return setUp(browser);
    },
    get server() {
      return setUp(server);
    },
    async open(options: OpenOptions = {}): Promise<Page> {
      opened = await openPage(setUp(browser), setUp(server), { ...options, host: options.host ?? defaultHostData() });
      return opened.page;
    },
  };
}
