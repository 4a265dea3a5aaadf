// The page served by an ordinary web server: HTTP for catalogue, trajectories
// and status, WebSockets for DSN snapshots and the server's announcements,
// no host.

import type { Browser, Page } from 'playwright-core';
import { afterEach, beforeAll, afterAll, expect, inject, test } from 'vitest';
import { launchChromium } from '../support/chromium';
import { FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { openPage, waitForCards, type OpenedPage } from '../support/harness';
import { startSiteServer, type FallbackApi, type SiteServer } from '../support/site_server';
import { failingSource, healthyStatus } from '../support/status';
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
  return { missions, trajectories: trajectoriesFor(missions, FIXED_NOW_MS), status: healthyStatus(FIXED_NOW_MS), ...change };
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
/** What the page did with its sockets on one path. */
const socketLog = (page: Page, path: string): Promise<SocketEvent[]> =>
  page.evaluate((p) => (window as unknown as { __sockets: SocketEvent[] }).__sockets.filter((e) => e.url.endsWith(p)), path);

async function start(served: FallbackApi = api()): Promise<Page> {
  server = await startSiteServer({ siteDir: inject('siteDir'), api: served, dsnSocket: true, eventsSocket: true });
  opened = await openPage(browser, server.origin, { initScripts: [installSocketLog] });
  return opened.page;
}

/** Waits until this many cards show figures: the first pass asks one mission at a time. */
async function waitForFigures(page: Page, count: number): Promise<void> {
  await page.waitForFunction((n) => document.querySelectorAll('#mission-list .card-metrics').length === n, count);
}

const requestsOf = (path: string): number => server!.requests.filter((r) => r === path).length;

test('loads over HTTP and takes DSN snapshots from the ws: socket of its own host', async () => {
  const page = await start();
  await waitForCards(page, 13);
  await waitForFigures(page, 13);
  expect(await page.locator('.mission-card.selected').getAttribute('data-id')).toBe('artemis-2');
  expect(server!.requests).toContain('/api/missions');
  expect(server!.requests).toContain('/api/status');
  expect(server!.requests).toContain('/api/missions/artemis-2/trajectory');
  expect(server!.requests).toContain('/api/missions/artemis-2-moon/trajectory');

  await server!.waitForConnection(1);
  expect(server!.socketUpgrades).toContain('/ws/dsn');
  const created = (await socketLog(page, '/ws/dsn')).find((e) => e.event === 'create')!;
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
  expect(await page.title()).toBe('Artemis II · Orbelin');
  expect(opened!.problems).toEqual([]);
});

test('reconnects half a second to one and a half seconds after each close', async () => {
  const page = await start();
  await waitForCards(page, 13);
  await server!.waitForConnection(1);

  for (let round = 2; round <= 3; round++) {
    server!.dropSockets();
    await page.waitForFunction(
      (n) => window.__sockets.filter((e) => e.event === 'close' && e.url.endsWith('/ws/dsn')).length === n,
      round - 1,
    );
    // Not before half the delay has passed ...
    await page.clock.runFor(499);
    expect((await socketLog(page, '/ws/dsn')).filter((e) => e.event === 'create')).toHaveLength(round - 1);
    // ... and by one and a half times the delay (1 s again: the last open reset it).
    await page.clock.runFor(1001);
    await server!.waitForConnection(round);
    const log = await socketLog(page, '/ws/dsn');
    const closedAt = log.filter((e) => e.event === 'close').at(-1)!.at;
    const createdAt = log.filter((e) => e.event === 'create').at(-1)!.at;
    expect(createdAt - closedAt).toBeGreaterThanOrEqual(500);
    expect(createdAt - closedAt).toBeLessThan(1500);
  }
  expect(opened!.problems).toEqual([]);
});

test('a failing catalogue leaves an empty list; a missing trajectory leaves its card without figures', async () => {
  let page = await start(api({ missions: 404 }));
  await page.waitForFunction(() => !document.querySelector('#mission-list .mission-card'));
  expect(await page.$$eval('#mission-list > *', (c) => c.length)).toBe(0);
  expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text))).toContain('Select a mission to view trajectory');
  expect(opened!.problems).toEqual([]);
  await opened!.close();
  await server!.close();

  const trajectories = trajectoriesFor(loadCatalogue(), FIXED_NOW_MS);
  delete trajectories['voyager-1'];
  page = await start(api({ trajectories }));
  await waitForCards(page, 13);
  await waitForFigures(page, 12);
  expect(await page.locator('.mission-card[data-id="voyager-1"] .card-metrics').count()).toBe(0);
  expect(await page.locator('.mission-card[data-id="voyager-2"] .card-metrics').count()).toBe(1);
  await page.click('.mission-card[data-id="voyager-1"]');
  expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text))).toContain('Trajectory data could not be loaded');
});

test('announcements over /ws/events re-fetch past the browser cache; a reopened socket resyncs everything', async () => {
  const served = api();
  const page = await start(served);
  await waitForFigures(page, 13);
  await server!.waitForEventConnection(1);
  // The first opening is no reason to reload anything.
  expect(requestsOf('/api/missions')).toBe(1);
  const stored = (keys: string[]): unknown => ({ keys, stored_at: new Date(FIXED_NOW_MS).toISOString() });
  const figures = (id: string): Promise<string | null> =>
    page.locator(`.mission-card[data-id="${id}"] .card-metrics`).textContent();

  // A course correction of the selected flight, announced within the ten seconds the browser may cache it.
  const before = await figures('artemis-2');
  served.trajectories['artemis-2'] = served.trajectories['artemis-2']!.map((p) => {
    const s = p as { x: number; y: number; z: number };
    return { ...s, x: s.x * 0.9, y: s.y * 0.9, z: s.z * 0.9 };
  });
  let seen = server!.trajectoryAnswers.length;
  server!.sendEvent('trajectories:updated', stored(['artemis-2']));
  await page.waitForFunction(
    (text) => document.querySelector('.mission-card[data-id="artemis-2"] .card-metrics')?.textContent !== text,
    before,
    { timeout: 5000 },
  );
  // Revalidated, not taken from the cache; only the announced key (every other one has samples).
  expect(server!.trajectoryAnswers.slice(seen).map((a) => [a.path, a.status, a.ifNoneMatch !== null])).toEqual([
    ['/api/missions/artemis-2/trajectory', 200, true],
  ]);

  // An unchanged series costs a 304 and changes nothing.
  const jwst = await figures('jwst');
  seen = server!.trajectoryAnswers.length;
  server!.sendEvent('trajectories:updated', stored(['jwst']));
  await expect.poll(() => server!.trajectoryAnswers.slice(seen).map((a) => [a.path, a.status])).toEqual([
    ['/api/missions/jwst/trajectory', 304],
  ]);
  expect(await figures('jwst')).toBe(jwst);

  // Status over the socket: the DSN feed fails.
  const failing = healthyStatus(FIXED_NOW_MS, {
    dsn: failingSource(FIXED_NOW_MS, 15, { succeededAgoMs: 60_000, failedAgoMs: 1000, error: 'timeout', retryInMs: 14_000 }),
  });
  server!.sendEvent('status:updated', failing);
  await page.waitForFunction(() => document.querySelector('.live-badge')!.textContent === 'OFFLINE · as of 11:59 UTC');

  // Dropped: announcements may be lost while closed, so the reopened socket reloads everything.
  served.status = healthyStatus(FIXED_NOW_MS);
  seen = server!.trajectoryAnswers.length;
  server!.dropEventSockets();
  await page.waitForFunction(() => window.__sockets.some((e) => e.event === 'close' && e.url.endsWith('/ws/events')));
  await page.clock.runFor(1500);
  await server!.waitForEventConnection(2);
  // The status sent on the upgrade.
  await page.waitForFunction(() => document.querySelector('.live-badge')!.textContent === 'LIVE');
  await expect.poll(() => requestsOf('/api/missions')).toBe(2);
  const keys = loadCatalogue().flatMap((m) => (m.mission_type === 'crewed_lunar' ? [m.id, `${m.id}-moon`] : [m.id]));
  await expect
    .poll(() => server!.trajectoryAnswers.slice(seen).map((a) => a.path).sort())
    .toEqual(keys.map((k) => `/api/missions/${k}/trajectory`).sort());
  expect(opened!.problems).toEqual([]);
});

declare global {
  interface Window {
    __sockets: SocketEvent[];
  }
}
