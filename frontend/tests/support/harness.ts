// Opening the built page in Chromium with the time fixed, either inside a
// stand-in host or in fallback mode against a site server.

import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { Mission, TrajectoryPoint } from '../../src/records';
import { FIXED_NOW_MS, loadCatalogue } from './fixtures';
import { installCanvasProbe } from './canvas_probe';
import { healthyStatus } from './status';
import type { SiteServer } from './site_server';
import { installStubHost, type StubHostData } from './stub_host';
import { trajectoriesFor } from './trajectories';

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  /** Page errors and content-security-policy violations seen so far. */
  problems: string[];
  close(): Promise<void>;
}

export interface OpenOptions {
  viewport?: { width: number; height: number };
  deviceScaleFactor?: number;
  hasTouch?: boolean;
  /** What the page's prefers-reduced-motion query says. */
  reducedMotion?: 'reduce' | 'no-preference';
  /** Installs a stand-in host with this data; omitted: fallback mode. */
  host?: StubHostData;
  /** Time of the page's clock; paused there. */
  nowMs?: number;
  /** Further scripts to run in the page before its own. */
  initScripts?: Array<() => void>;
  /** The address's fragment ("#..."), as a copied link carries it. */
  fragment?: string;
  /** The system's time zone as the page sees it (IANA name); omitted: the machine's. */
  timezoneId?: string;
}

// The catalogue's samples about the fixed time, made once per test file (they
// take a while): each caller gets a record of its own to add keys to or
// delete them from, and the sample arrays, shared, are frozen.
let catalogueSamples: Readonly<Record<string, readonly TrajectoryPoint[]>> | undefined;

function catalogueTrajectories(missions: Mission[]): Record<string, unknown[]> {
  catalogueSamples ??= Object.fromEntries(
    Object.entries(trajectoriesFor(missions, FIXED_NOW_MS)).map(([key, samples]) => [
      key,
      Object.freeze(samples.map((point) => Object.freeze(point))),
    ]),
  );
  return { ...catalogueSamples } as Record<string, unknown[]>;
}

/** The catalogue, its trajectories about the fixed time, and a report of every source fine then. */
export function defaultHostData(overrides: Partial<StubHostData> = {}): StubHostData {
  const missions: Mission[] = loadCatalogue();
  return {
    missions,
    trajectories: catalogueTrajectories(missions),
    status: healthyStatus(FIXED_NOW_MS),
    ...overrides,
  };
}

/**
 * Opens the page at the site's origin with the page clock paused at the fixed time:
 * timers run only when a test advances the clock, which makes the 1 s, 5 s
 * and 30 s behaviours testable without waiting for them.
 */
export async function openPage(browser: Browser, site: string | SiteServer, options: OpenOptions = {}): Promise<OpenedPage> {
  const origin = typeof site === 'string' ? site : site.origin;
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
    hasTouch: options.hasTouch ?? false,
    reducedMotion: options.reducedMotion ?? 'no-preference',
    ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
  });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy|Refused to/i.test(msg.text())) {
      problems.push(`console: ${msg.text()}`);
    }
  });
  // Installed a minute early: pauseAt may only move the clock forward.
  await page.clock.install({ time: (options.nowMs ?? FIXED_NOW_MS) - 60000 });
  await page.clock.pauseAt(options.nowMs ?? FIXED_NOW_MS);
  await page.addInitScript(installCanvasProbe);
  if (options.host && typeof site !== 'string') {
    // The host's data (about a megabyte of samples) is read from the page's
    // own server at each load, which costs far less than carrying it inside
    // the script that installs the stand-in.
    const at = site.keepHostData(JSON.stringify(options.host));
    await page.addInitScript(
      `(${installStubHost.toString()})((() => {
        const request = new XMLHttpRequest();
        request.open('GET', ${JSON.stringify(at)}, false);
        request.send();
        return JSON.parse(request.responseText);
      })());`,
    );
  } else if (options.host) {
    await page.addInitScript(installStubHost, options.host);
  }
  for (const script of options.initScripts ?? []) await page.addInitScript(script);
  await page.goto(`${origin}/${options.fragment ?? ''}`);
  return {
    context,
    page,
    problems,
    close: () => context.close(),
  };
}

/** Waits until the page has replaced the placeholder with the catalogue's cards. */
export async function waitForCards(page: Page, count: number): Promise<void> {
  await page.waitForFunction(
    (n) => document.querySelectorAll('#mission-list .mission-card[data-id]').length === n,
    count,
    { timeout: 10000 },
  );
}

/** Waits until the page's CSS transitions (panel slides, drawer) have finished; they run on the browser's own clock. */
export async function settleTransitions(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState === 'finished'),
  );
}
