// Catalogue and DSN texts that try to become markup or script stay text.

import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, inject, test } from 'vitest';
import type { DsnStatus, Mission } from '../../src/records';
import { launchChromium } from '../support/chromium';
import { FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { openPage, waitForCards } from '../support/harness';
import { startSiteServer, type SiteServer } from '../support/site_server';
import { trajectoriesFor } from '../support/trajectories';

let browser: Browser;
let server: SiteServer;
beforeAll(async () => {
  browser = await launchChromium();
  server = await startSiteServer({ siteDir: inject('siteDir') });
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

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
  const opened = await openPage(browser, server.origin, { host: { missions, trajectories } });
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
