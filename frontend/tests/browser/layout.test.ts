// The desktop grid and the narrow form, scrolling, and the screenshots kept
// as artefacts in test-results/.

import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import type { Mission } from '../../src/records';
import { ARTIFACTS_DIR, FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { defaultHostData, settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { trajectoriesFor } from '../support/trajectories';

const session = usePageSession();

async function openAt(width: number, height: number, options: OpenOptions = {}): Promise<Page> {
  const page = await session.open({ viewport: { width, height }, ...options });
  await waitForCards(page, (options.host?.missions ?? loadCatalogue()).length);
  return page;
}

const columns = (page: Page): Promise<string[]> =>
  page.$eval('main', (m) => getComputedStyle(m).gridTemplateColumns.split(' '));

interface Scroll {
  scrollHeight: number;
  clientHeight: number;
}
const scrollOf = (page: Page, selector: string): Promise<Scroll> =>
  page.$eval(selector, (el) => ({ scrollHeight: el.scrollHeight, clientHeight: el.clientHeight }));

/** The built-in catalogue repeated under new ids: far more cards than fit. */
function manyMissions(): Mission[] {
  const base = loadCatalogue();
  return Array.from({ length: 5 }, (_, round) => base.map((m) => ({ ...m, id: `${m.id}-${round}` }))).flat();
}

describe('breakpoint', () => {
  test('768 CSS pixels wide is the narrow one-column form', async () => {
    const page = await openAt(768, 900);
    const cols = await columns(page);
    expect(cols).toHaveLength(1);
    const rows = await page.$eval('main', (m) => getComputedStyle(m).gridTemplateRows.split(' ').map(parseFloat));
    expect(rows[0]).toBeCloseTo(900 * 0.4, 0);
    expect(await page.$eval('.detail-handle', (h) => getComputedStyle(h).display)).toBe('flex');
    expect(await page.$eval('#app-title', (t) => getComputedStyle(t).fontSize)).toBe('12.8px');
  });

  test('769 CSS pixels wide is the two-column desktop form', async () => {
    const page = await openAt(769, 900);
    expect(await columns(page)).toEqual(['429px', '340px']);
    expect(await page.$eval('.detail-handle', (h) => getComputedStyle(h).display)).toBe('none');
    expect(await page.$eval('#app-title', (t) => getComputedStyle(t).fontSize)).toBe('16px');
  });
});

describe('scrolling', () => {
  test('desktop: the document never scrolls, only the mission list', async () => {
    const page = await openAt(1280, 600, { host: defaultHostData({ missions: manyMissions(), trajectories: trajectoriesFor(manyMissions(), FIXED_NOW_MS) }) });
    const doc = await scrollOf(page, 'html');
    expect(doc.scrollHeight).toBe(doc.clientHeight);
    const list = await scrollOf(page, '#mission-list');
    expect(list.scrollHeight).toBeGreaterThan(list.clientHeight);
    const sidebar = await scrollOf(page, '#sidebar');
    expect(sidebar.scrollHeight).toBe(sidebar.clientHeight);
    expect(await page.$eval('#app', (a) => a.getBoundingClientRect().height)).toBe(600);
  });

  test('narrow: the document never scrolls; the list scrolls above the DSN panel, whose head stays in view', async () => {
    const page = await openAt(390, 700, { host: defaultHostData({ missions: manyMissions(), trajectories: trajectoriesFor(manyMissions(), FIXED_NOW_MS) }) });
    const doc = await scrollOf(page, 'html');
    expect(doc.scrollHeight).toBe(doc.clientHeight);
    const list = await scrollOf(page, '#mission-list');
    expect(list.scrollHeight).toBeGreaterThan(list.clientHeight);
    const sidebar = await scrollOf(page, '#sidebar');
    expect(sidebar.scrollHeight).toBe(sidebar.clientHeight);
    const head = await page.$eval('#dsn-toggle', (h) => h.getBoundingClientRect().bottom);
    expect(head).toBeLessThanOrEqual(700);
  });

  test('narrow and very short: the sidebar scrolls when list and DSN panel do not both fit', async () => {
    const page = await openAt(390, 360);
    await page.click('#dsn-toggle');
    await settleTransitions(page);
    const sidebar = await scrollOf(page, '#sidebar');
    expect(sidebar.scrollHeight).toBeGreaterThan(sidebar.clientHeight);
    const doc = await scrollOf(page, 'html');
    expect(doc.scrollHeight).toBe(doc.clientHeight);
  });

  test('narrow: the detail panel is at most 360 px wide and within the viewport', async () => {
    const page = await openAt(600, 800);
    await page.click('.card-details-btn');
    await settleTransitions(page);
    const box = await page.$eval('#detail-panel', (p) => {
      const r = p.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, position: getComputedStyle(p).position };
    });
    expect(box).toEqual({ left: 240, right: 600, top: 0, bottom: 800, width: 360, position: 'fixed' });
  });
});

describe('keyboard focus', () => {
  interface Place {
    /** What has focus: its id, else its class, else its tag. */
    focused: string;
    inPanel: boolean;
    canvas: { x: number; y: number };
    mainScrollLeft: number;
    docScroll: { x: number; y: number };
  }
  const place = (page: Page): Promise<Place> =>
    page.evaluate(() => {
      const el = document.activeElement;
      const c = document.getElementById('trajectory-canvas')!.getBoundingClientRect();
      const doc = document.scrollingElement!;
      return {
        focused: !el || el === document.body ? 'body' : el.id || el.className || el.tagName.toLowerCase(),
        inPanel: !!el && document.getElementById('detail-panel')!.contains(el),
        canvas: { x: c.x, y: c.y },
        mainScrollLeft: document.querySelector('main')!.scrollLeft,
        docScroll: { x: doc.scrollLeft, y: doc.scrollTop },
      };
    });

  /** Tabs round the whole page (a few more presses than it has stops) and returns where focus went. */
  async function tabRound(page: Page, home: Place): Promise<string[]> {
    const seen: string[] = [];
    for (let i = 0; i < 11; i++) {
      await page.keyboard.press('Tab');
      const now = await place(page);
      seen.push(now.focused);
      expect(now.inPanel, `${now.focused} in the closed panel`).toBe(false);
      expect(now.mainScrollLeft).toBe(0);
      expect(now.docScroll).toEqual({ x: 0, y: 0 });
      expect(now.canvas).toEqual(home.canvas);
    }
    return seen;
  }

  test.each([
    ['desktop', 1440, 900],
    ['narrow', 390, 844],
  ])('%s: Tab never reaches the closed detail panel and nothing slides', async (_form, width, height) => {
    const page = await openAt(width, height);
    const home = await place(page);

    const fromLoad = await tabRound(page, home);
    expect(fromLoad).toEqual(expect.arrayContaining(['reset-view', 'card-details-btn']));

    // What finding text in the closed panel would do: nothing scrolls to show it.
    await page.$eval('#detail-panel .detail-link', (link) => link.scrollIntoView());
    const afterFind = await place(page);
    expect(afterFind.mainScrollLeft).toBe(0);
    expect(afterFind.canvas).toEqual(home.canvas);

    // Open with the keyboard: focus moves into the panel, whose stops are reachable while it is shown.
    await page.focus('.card-details-btn');
    await page.keyboard.press('Enter');
    await settleTransitions(page);
    expect((await place(page)).focused).toBe('detail-back-btn');
    await page.keyboard.press('Tab');
    expect((await place(page)).focused).toBe('detail-link');
    if (width > 768) expect((await place(page)).canvas).toEqual(home.canvas);

    // Close it from its own back button: focus leaves it, and Tab does not come back in.
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await settleTransitions(page);
    expect(await page.$eval('#detail-panel', (p) => p.classList.contains('visible'))).toBe(false);
    expect((await place(page)).inPanel).toBe(false);
    await tabRound(page, home);

    // And again after Escape closed it.
    await page.click('.card-details-btn');
    await settleTransitions(page);
    await page.keyboard.press('Escape');
    await settleTransitions(page);
    await tabRound(page, home);
  });
});

describe('screenshots', () => {
  async function shoot(page: Page, name: string): Promise<void> {
    await settleTransitions(page);
    // The layout never slides: the canvas starts at the left edge in every shot.
    expect(await page.$eval('#trajectory-canvas', (c) => c.getBoundingClientRect().x)).toBe(0);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, `${name}.png`) });
  }

  const scrollTop = (page: Page, selector: string): Promise<void> =>
    page.$eval(selector, (el) => el.scrollTo(0, 0));

  async function receiveDsn(page: Page): Promise<void> {
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
  }

  test('desktop layout', async () => {
    const page = await openAt(1440, 900);
    await receiveDsn(page);
    await page.click('#dsn-toggle');
    await shoot(page, 'desktop');
    await page.click('.card-details-btn');
    await shoot(page, 'desktop-detail');
    await page.click('.crew-toggle');
    await shoot(page, 'desktop-detail-crew');
    await page.keyboard.press('F1');
    await shoot(page, 'desktop-about');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.click('.mission-card[data-id="voyager-1"]');
    await shoot(page, 'desktop-voyager-1');
    await page.click('.mission-card[data-id="jwst"]');
    await shoot(page, 'desktop-jwst');
    await page.click('.mission-card[data-id="parker-solar-probe"]');
    await shoot(page, 'desktop-parker-solar-probe');
  });

  test('narrow layout', async () => {
    const page = await openAt(390, 844, { deviceScaleFactor: 2, hasTouch: true });
    await receiveDsn(page);
    await shoot(page, 'narrow');
    await page.click('#dsn-toggle');
    await shoot(page, 'narrow-dsn');
    await scrollTop(page, '#sidebar');
    await page.click('.card-details-btn');
    await shoot(page, 'narrow-detail');
    await page.keyboard.press('Escape');
    await page.click('#app-title');
    expect(await page.isVisible('.mobile-keys')).toBe(true);
    expect(await page.isVisible('.desktop-keys')).toBe(false);
    await shoot(page, 'narrow-about');
  });
});
