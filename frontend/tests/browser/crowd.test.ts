// The page through nginx with the shipped configuration: the page and the
// API from nginx's cache, the DSN snapshots and events from its pub/sub
// module, which orbelin-serve-fixture publishes to. Real processes on
// loopback, the page in Chromium.

import path from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { launchChromium } from '../support/chromium';
import { crowdAvailable, freePort, startCrowdNginx, type CrowdNginx } from '../support/crowd_nginx';
import { ARTIFACTS_DIR } from '../support/fixtures';
import { startServeFixture, startStandin, type Served, type Standin } from '../support/serve_process';

let browser: Browser;
let standin: Standin;
let served: Served | undefined;
let nginx: CrowdNginx | undefined;

beforeAll(async () => {
  if (!crowdAvailable) return;
  standin = await startStandin();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await nginx?.close();
  await served?.stop();
  await standin?.stop();
});

test.skipIf(!crowdAvailable)(
  'through nginx the page follows the DSN live, and still loads with the origin stopped',
  { timeout: 150000 },
  async () => {
    const [publicPort, publishPort] = [await freePort(), await freePort()];
    served = await startServeFixture(standin, { dsnMs: 1000 }, 0, [
      '--publish',
      `http://127.0.0.1:${publishPort}/pub`,
      '--public-origin',
      `http://127.0.0.1:${publicPort}`,
    ]);
    nginx = await startCrowdNginx(publicPort, publishPort, served.port);

    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const problems: string[] = [];
    page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
    const sockets: string[] = [];
    page.on('websocket', (ws) => sockets.push(new URL(ws.url()).host + new URL(ws.url()).pathname));
    await page.goto(`${nginx.origin}/`);
    await page.waitForFunction(() => document.querySelectorAll('#mission-list .mission-card[data-id]').length === 13);

    // Snapshots arrive over nginx's sockets, one after another.
    await page.waitForFunction(() => document.getElementById('dsn-timestamp')!.textContent !== '', undefined, {
      timeout: 30000,
    });
    const first = await page.textContent('#dsn-timestamp');
    await page.waitForFunction((t) => document.getElementById('dsn-timestamp')!.textContent !== t, first, {
      timeout: 30000,
    });
    expect(await page.locator('#dsn-stations .dsn-station').count()).toBe(3);
    expect(sockets.sort()).toEqual([`127.0.0.1:${publicPort}/ws/dsn`, `127.0.0.1:${publicPort}/ws/events`]);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'crowd-live.png') });

    // The origin goes away: nginx still has the page and the API, and the
    // page comes to say that its data is no longer current. The reloaded
    // page runs on a clock of the test's: once it holds the cached status
    // report, a minute passes at once rather than in real time (the DSN feed,
    // polled each second, counts as old after 2 s and the 30 s grace).
    await served.stop();
    await page.clock.install();
    const statusAnswered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/status');
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#mission-list .mission-card[data-id]').length === 13);
    expect((await statusAnswered).status()).toBe(200);
    await page.clock.fastForward('01:00');
    // (Were the report taken only after that, the same minute would pass in real time.)
    await page.waitForFunction(() => /^(STALE|OFFLINE)/.test(document.querySelector('.live-badge')?.textContent ?? ''), undefined, {
      timeout: 90000,
    });
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'crowd-origin-stopped.png') });
    expect(problems).toEqual([]);
    await context.close();
  },
);
