// Catalogue and DSN texts that try to become markup or script stay text.

import { expect, inject, test } from 'vitest';
import type { DsnStatus, Mission } from '../../src/records';
import { FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { openPage, waitForCards } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { startSiteServer } from '../support/site_server';
import { failingSource, healthyStatus } from '../support/status';
import { trajectoriesFor } from '../support/trajectories';

const session = usePageSession();

declare global {
  interface Window {
    __pwned?: number[];
  }
}

const EVIL_NAME = '<img src=x onerror="(window.__pwned ??= []).push(1)">Evil\'s "mission" & co';
const EVIL_SCRIPT = '<script>(window.__pwned ??= []).push(2)</script>';

test('hostile texts are shown as text and run nothing', async () => {
  const [first, ...rest] = loadCatalogue();
  const hostile: Mission = {
    ...first!,
    id: 'evil" onclick="(window.__pwned ??= []).push(3)',
    name: EVIL_NAME,
    destination: `<a href="javascript:(window.__pwned ??= []).push(4)">click</a>`,
    description: EVIL_SCRIPT,
    info_url: 'javascript:(window.__pwned ??= []).push(5)',
    dsn_target_name: '<b>EVIL</b>',
    crew: first!.crew.map((c) => ({ ...c, bio: `<iframe src="javascript:parent.__pwned=[6]"></iframe>${c.bio}` })),
    milestones: first!.milestones.map((m) => ({ ...m, name: `<svg onload="(window.__pwned ??= []).push(7)"></svg>${m.name}` })),
  };
  const missions = [hostile, ...rest];
  const trajectories = trajectoriesFor(missions, FIXED_NOW_MS);
  const opened = await openPage(session.browser, session.server, { host: { missions, trajectories } });
  const page = opened.page;
  try {
    await waitForCards(page, missions.length);
    const dsn: DsnStatus = loadDsnStatus();
    dsn.stations[0]!.name = EVIL_SCRIPT;
    dsn.stations[0]!.dishes[0]!.target = '<b>EVIL</b>';
    dsn.stations[0]!.dishes[0]!.dish = '<i>DSS24</i>';
    dsn.stations[0]!.dishes[0]!.band = '<u>S</u>';
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), dsn);

    // Select by the hostile id, open every panel, click everything clickable.
    const card = page.locator('.mission-card').first();
    expect(await card.getAttribute('data-id')).toBe(hostile.id);
    await card.click();
    await page.click('#dsn-toggle');
    await page.click('.card-details-btn');
    await page.click('.crew-toggle');
    await page.clock.runFor(5000);

    const scope = '#mission-list, #detail-panel, #dsn-stations';
    const injected = await page.$$eval(
      `:is(${scope}) :is(img, script, a[href^="javascript:"], iframe, svg, b, i, u)`,
      (els) => els.map((e) => e.outerHTML),
    );
    expect(injected).toEqual([]);
    expect(await page.locator('#detail-panel .detail-link').count()).toBe(0);
    expect(await card.locator('.name').textContent()).toBe(EVIL_NAME);
    expect(await page.textContent('#detail-panel .detail-desc')).toBe(EVIL_SCRIPT);
    expect(await card.locator('.card-dsn').textContent()).toBe(
      'DSN: <script>(window.__pwned ??= []).push(2)</script> <i>DSS24</i> · 1.68s RTLT',
    );
    expect(await page.textContent('.dsn-station-name')).toBe(EVIL_SCRIPT);
    expect(await page.textContent('.dsn-dish-details')).toMatch(/^<u>S<\/u> · /);
    // The canvas draws the name as it is.
    expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text))).toContain(EVIL_NAME);

    expect(await page.evaluate(() => window.__pwned ?? [])).toEqual([]);
    expect(opened.problems).toEqual([]);
  } finally {
    await opened.close();
  }
});

/**
 * Counts the DSN socket messages the page has finished handling, thrown or
 * not: the count is taken after the page's own onmessage handler. Messages
 * on the events socket are not counted.
 */
function countHandledSocketMessages(): void {
  const counter = window as unknown as { __dsnHandled: number };
  counter.__dsnHandled = 0;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    override set onmessage(handler: ((this: WebSocket, ev: MessageEvent) => unknown) | null) {
      const dsn = this.url.endsWith('/ws/dsn');
      super.onmessage = handler
        ? (ev: MessageEvent) => {
            try {
              handler.call(this, ev);
            } finally {
              if (dsn) counter.__dsnHandled += 1;
            }
          }
        : null;
    }
    override get onmessage(): ((this: WebSocket, ev: MessageEvent) => unknown) | null {
      return super.onmessage;
    }
  };
}

test('fallback mode: a hostile server cannot break paths, inject markup or upset the drawer', async () => {
  const missions = loadCatalogue();
  // A key that would leave its path segment if it went into the URL as it is.
  const key = 'artemis/2?moon=1#top';
  missions[0] = { ...missions[0]!, id: key };
  // The server's status report carries error texts that try to become markup.
  const status = healthyStatus(FIXED_NOW_MS, {
    dsn: failingSource(FIXED_NOW_MS, 15, {
      succeededAgoMs: 60_000,
      failedAgoMs: 1000,
      error: '<img src=x onerror="(window.__pwned ??= []).push(9)">',
      retryInMs: 14_000,
    }),
  });
  const site = await startSiteServer({
    siteDir: inject('siteDir'),
    api: { missions, trajectories: trajectoriesFor(missions, FIXED_NOW_MS), status },
    dsnSocket: true,
    eventsSocket: true,
  });
  const opened = await openPage(session.browser, site.origin, { initScripts: [countHandledSocketMessages] });
  const page = opened.page;
  const handled = (n: number) =>
    page.waitForFunction((count) => (window as unknown as { __dsnHandled: number }).__dsnHandled === count, n);
  try {
    await waitForCards(page, missions.length);
    await page.waitForFunction((n) => document.querySelectorAll('#mission-list .card-metrics').length === n, missions.length);
    const encoded = encodeURIComponent(key);
    expect(site.requests).toContain(`/api/missions/${encoded}/trajectory`);
    expect(site.requests).toContain(`/api/missions/${encodeURIComponent(`${key}-moon`)}/trajectory`);
    // The samples arrived under the key: the card has its figures.
    const card = page.locator('.mission-card').first();
    expect(await card.getAttribute('data-id')).toBe(key);
    expect(await card.locator('.card-metrics').count()).toBe(1);

    // JSON that is not a snapshot is dropped like text that is not JSON.
    await site.waitForConnection(1);
    site.broadcast('null');
    site.broadcast('[]');
    site.broadcast(JSON.stringify({ timestamp: '2026-04-03T11:59:45Z', stations: [null] }));
    await handled(3);
    expect(await page.getAttribute('#dsn-title', 'class')).toContain('dsn-no-data');
    // No snapshot taken: the head has only the feed's own state to tell.
    expect(await page.textContent('#dsn-timestamp')).toBe('feed unreachable · last 11:59:00 UTC');

    // A power figure that is not a number is left out, not written as markup.
    const dsn: DsnStatus = loadDsnStatus();
    const first = dsn.stations[0]!.dishes[0]!;
    (first as unknown as { signal_power_dbm: string }).signal_power_dbm =
      '<img src=x onerror="(window.__pwned ??= []).push(8)">';
    site.broadcast(JSON.stringify(dsn));
    await handled(4);
    await page.click('#dsn-toggle');
    expect(await page.getAttribute('#dsn-title', 'class')).not.toContain('dsn-no-data');
    expect(await page.textContent('.dsn-dish-details')).toBe('S · 2.0 Mbps · 252K km · 1.68s RTLT');
    expect(await page.$$eval('#dsn-stations img', (els) => els.length)).toBe(0);

    // The feed's error text is shown as text; announced keys that are markup name no series.
    expect(await page.textContent('#dsn-feed-note')).toBe('Feed error: <img src=x onerror="(window.__pwned ??= []).push(9)">');
    expect(await page.$$eval('#dsn-panel img', (els) => els.length)).toBe(0);
    await site.waitForEventConnection(1);
    const asked = site.trajectoryAnswers.length;
    site.sendEvent('trajectories:updated', { keys: ['<img src=x onerror="(window.__pwned ??= []).push(10)">', 42] });
    site.sendEvent('status:updated', { ...status, dsn: { ...status.dsn, error: { toString: 'not text' } } });
    await page.waitForFunction(() => document.getElementById('dsn-feed-note')!.hidden);
    expect(site.trajectoryAnswers.length).toBe(asked);

    expect(await page.evaluate(() => window.__pwned ?? [])).toEqual([]);
    expect(opened.problems).toEqual([]);
  } finally {
    await opened.close();
    await site.close();
  }
});
