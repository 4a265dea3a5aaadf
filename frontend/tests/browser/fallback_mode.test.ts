// The page served by an ordinary web server: HTTP for catalogue and
// trajectories, a WebSocket for DSN snapshots, no host.

import type { Browser, Page } from 'playwright-core';
import { afterEach, beforeAll, afterAll, expect, inject, test } from 'vitest';
import { launchChromium } from '../support/chromium';
import { FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { openPage, waitForCards, type OpenedPage } from '../support/harness';
import { startSiteServer, type FallbackApi, type SiteServer } from '../support/site_server';
import { trajectoriesFor } from '../support/trajectories';

let browser: Browser;
let server: SiteServer | undefined;
let opened: OpenedPage | undefined;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await opened?.close();
  await server?.close();
  opened = undefined;
  server = undefined;
});

function api(change: Partial<FallbackApi> = {}): FallbackApi {
  const missions = loadCatalogue();
  return { missions, trajectories: trajectoriesFor(missions, FIXED_NOW_MS), ...change };
}

/** Records, on the page's clock, when sockets are created and when they close. */
function installSocketLog(): void {
  const log: Array<{ event: 'create' | 'open' | 'close'; at: number; url: string }> = [];
  (window as unknown as { __sockets: typeof log }).__sockets = log;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      log.push({ event: 'create', at: Date.now(), url: String(url) });
      this.addEventListener('open', () => log.push({ event: 'open', at: Date.now(), url: String(url) }));
      this.addEventListener('close', () => log.push({ event: 'close', at: Date.now(), url: String(url) }));
    }
  };
}

type SocketEvent = { event: string; at: number; url: string };
const socketLog = (page: Page): Promise<SocketEvent[]> =>
  page.evaluate(() => (window as unknown as { __sockets: SocketEvent[] }).__sockets);

async function start(change: Partial<FallbackApi> = {}): Promise<Page> {
  server = await startSiteServer({ siteDir: inject('siteDir'), api: api(change), dsnSocket: true });
  opened = await openPage(browser, server.origin, { initScripts: [installSocketLog] });
  return opened.page;
}

test('loads over HTTP and takes DSN snapshots from the ws: socket of its own host', async () => {
  const page = await start();
  await waitForCards(page, 13);
  expect(await page.locator('.mission-card.selected').getAttribute('data-id')).toBe('artemis-2');
  expect(server!.requests).toContain('/api/missions');
  expect(server!.requests).toContain('/api/missions/artemis-2/trajectory');
  expect(server!.requests).toContain('/api/missions/artemis-2-moon/trajectory');

  await server!.waitForConnection(1);
  expect(server!.socketUpgrades.at(-1)).toBe('/ws/dsn');
  const created = (await socketLog(page)).find((e) => e.event === 'create')!;
  expect(created.url).toBe(`${server!.origin.replace('http:', 'ws:')}/ws/dsn`);

  server!.broadcast('this is not JSON');
  server!.broadcast(JSON.stringify(loadDsnStatus()));
  await page.waitForFunction(() => document.getElementById('dsn-timestamp')!.textContent === '11:59:45 UTC');
  expect(await page.locator('.mission-card[data-id="artemis-2"] .card-dsn').textContent()).toBe(
    'DSN: Goldstone DSS24 +1 · 1.68s RTLT',
  );

  // Outside the host: no version, and Ctrl+W does nothing visible.
  await page.waitForFunction(() => document.getElementById('about-version')!.textContent !== '');
  expect(await page.textContent('#about-version')).toBe('dev');
  await page.keyboard.press('Control+w');
  expect(await page.title()).toBe('Orbelin');
  expect(opened!.problems).toEqual([]);
});

test('reconnects half a second to one and a half seconds after each close', async () => {
  const page = await start();
  await waitForCards(page, 13);
  await server!.waitForConnection(1);

  for (let round = 2; round <= 3; round++) {
    server!.dropSockets();
    await page.waitForFunction((n) => window.__sockets.filter((e) => e.event === 'close').length === n, round - 1);
    // Not before half the delay has passed ...
    await page.clock.runFor(499);
    expect((await socketLog(page)).filter((e) => e.event === 'create')).toHaveLength(round - 1);
    // ... and by one and a half times the delay (1 s again: the last open reset it).
    await page.clock.runFor(1001);
    await server!.waitForConnection(round);
    const log = await socketLog(page);
    const closedAt = log.filter((e) => e.event === 'close').at(-1)!.at;
    const createdAt = log.filter((e) => e.event === 'create').at(-1)!.at;
    expect(createdAt - closedAt).toBeGreaterThanOrEqual(500);
    expect(createdAt - closedAt).toBeLessThan(1500);
  }
  expect(opened!.problems).toEqual([]);
});

test('a failing catalogue leaves an empty list; a missing trajectory leaves its card without figures', async () => {
  let page = await start({ missions: 404 });
  await page.waitForFunction(() => !document.querySelector('#mission-list .mission-card'));
  expect(await page.$$eval('#mission-list > *', (c) => c.length)).toBe(0);
  expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text))).toContain('Select a mission to view trajectory');
  expect(opened!.problems).toEqual([]);
  await opened!.close();
  await server!.close();

  const trajectories = trajectoriesFor(loadCatalogue(), FIXED_NOW_MS);
  delete trajectories['voyager-1'];
  page = await start({ trajectories });
  await waitForCards(page, 13);
  expect(await page.locator('.mission-card[data-id="voyager-1"] .card-metrics').count()).toBe(0);
  expect(await page.locator('.mission-card[data-id="voyager-2"] .card-metrics').count()).toBe(1);
  await page.click('.mission-card[data-id="voyager-1"]');
  expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text))).toContain('Loading trajectory data...');
});

declare global {
  interface Window {
    __sockets: SocketEvent[];
  }
}
