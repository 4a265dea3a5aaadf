// Saying how current the data is, in the page inside a stand-in host: the
// header badge, the plot's text for a mission without samples, the DSN
// drawer's head, and missions whose samples do not reach the present.

import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import type { TrajectoryPoint } from '../../src/records';
import { ARTIFACTS_DIR, FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { defaultHostData, settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { failingSource, healthyStatus } from '../support/status';
import { trajectoriesFor } from '../support/trajectories';

const session = usePageSession();

async function open(options: OpenOptions = {}): Promise<Page> {
  const page = await session.open(options);
  await waitForCards(page, loadCatalogue().length);
  return page;
}

async function shoot(page: Page, name: string): Promise<void> {
  await page.clock.runFor(100);
  await settleTransitions(page);
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, `${name}.png`) });
}

const canvasTexts = (page: Page): Promise<string[]> => page.evaluate(() => window.__canvas.texts.map((t) => t.text));

interface BadgeLook {
  text: string;
  role: string | null;
  label: string | null;
  animation: string;
  /** Text against the badge's own tint over the header, as WCAG reckons it. */
  contrast: number;
}

/** The badge as a reader sees it, with its text contrast computed from the styles in force. */
async function badge(page: Page): Promise<BadgeLook> {
  const look = await page.$eval('.live-badge', (el) => {
    const style = getComputedStyle(el);
    return {
      text: el.textContent ?? '',
      role: el.getAttribute('role'),
      label: el.getAttribute('aria-label'),
      animation: style.animationName,
      color: style.color,
      background: style.backgroundColor,
      header: getComputedStyle(el.closest('header')!).backgroundColor,
    };
  });
  const rgba = (css: string): number[] => {
    const [r, g, b, a] = css.match(/[\d.]+/g)!.map(Number);
    return [r!, g!, b!, a ?? 1];
  };
  const over = (top: number[], bottom: number[]): number[] => top.slice(0, 3).map((c, i) => c * top[3]! + bottom[i]! * (1 - top[3]!));
  const luminance = (rgb: number[]): number => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
  };
  const background = over(rgba(look.background), rgba(look.header));
  const text = over(rgba(look.color), background);
  const [hi, lo] = [luminance(text), luminance(background)].sort((a, b) => b - a);
  return { text: look.text, role: look.role, label: look.label, animation: look.animation, contrast: (hi! + 0.05) / (lo! + 0.05) };
}

describe('sources failing', () => {
  // Day three, 12:00. Horizons last stored samples at 10:02 and failed at 11:45; the DSN feed went quiet at 11:55:09.
  const at = FIXED_NOW_MS;
  const MIN = 60_000;
  const failing = healthyStatus(at, {
    horizons: failingSource(at, 1800, { succeededAgoMs: 118 * MIN, failedAgoMs: 15 * MIN, error: 'HTTP 503 from Horizons', retryInMs: 15 * MIN }),
    dsn: failingSource(at, 15, { succeededAgoMs: 4 * MIN + 51_000, failedAgoMs: 5000, error: 'connect timeout <b>dsn.example.org</b>', retryInMs: 10_000 }),
  });
  /** The catalogue's samples but the selected flight's: the host never stored those. */
  const withoutArtemis = (): Record<string, unknown[]> => {
    const trajectories = defaultHostData().trajectories;
    delete trajectories['artemis-2'];
    delete trajectories['artemis-2-moon'];
    return trajectories;
  };

  test.each([
    ['desktop', { width: 1440, height: 900 }],
    ['narrow', { width: 390, height: 844 }],
  ])('%s: OFFLINE with the time of the last good data; plot and drawer say why; LIVE again on recovery', async (form, viewport) => {
    const page = await open({ viewport, host: defaultHostData({ trajectories: withoutArtemis(), status: failing }) });
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());

    const offline = await badge(page);
    expect(offline).toMatchObject({
      text: 'OFFLINE · as of 10:02 UTC',
      role: 'status',
      label: 'Data status: OFFLINE, as of 10:02 UTC',
      animation: 'none',
    });
    expect(offline.contrast).toBeGreaterThanOrEqual(4.5);
    expect(await canvasTexts(page)).toContain('Horizons unreachable, retrying at 12:15 UTC');
    expect(await page.textContent('#detail-panel')).toContain('Horizons unreachable: HTTP 503 from Horizons');

    expect(await page.textContent('#dsn-timestamp')).toBe('feed unreachable · last 11:55:09 UTC');
    await page.click('#dsn-toggle');
    // The feed's error is outside text: shown, never markup.
    expect(await page.textContent('#dsn-feed-note')).toBe('Feed error: connect timeout <b>dsn.example.org</b>');
    expect(await page.locator('#dsn-feed-note b').count()).toBe(0);
    expect(await page.isVisible('#dsn-feed-note')).toBe(true);
    await shoot(page, `${form}-offline`);

    // Scrubbing does not dim a warning.
    await page.click('.mission-card[data-id="voyager-1"]');
    await page.keyboard.press('[');
    expect((await badge(page)).contrast).toBeGreaterThanOrEqual(4.5);
    await page.click('.mission-card[data-id="artemis-2"]');

    const recovered = healthyStatus(at);
    await page.evaluate((s) => {
      window.__stub.setStatus(s);
      window.__stub.emit('status:updated', s);
    }, recovered);
    expect(await badge(page)).toMatchObject({ text: 'LIVE', label: 'Data status: LIVE', animation: 'pulse' });
    expect(await page.textContent('#dsn-timestamp')).toBe('11:59:45 UTC');
    expect(await page.isVisible('#dsn-feed-note')).toBe(false);
    await page.clock.runFor(100);
    // Horizons answers, but has nothing for this flight.
    expect(await canvasTexts(page)).toContain('No trajectory data from Horizons for this mission');
  });

  test('without news the data ages: the feed silent for over a minute reads STALE', async () => {
    const page = await open();
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
    expect((await badge(page)).text).toBe('LIVE');
    // The report said the feed answered at 11:59:55; no report since.
    await page.clock.runFor(56_000);
    const stale = await badge(page);
    expect(stale).toMatchObject({ text: 'STALE · as of 11:59 UTC', animation: 'none' });
    expect(stale.contrast).toBeGreaterThanOrEqual(4.5);
    expect(await page.textContent('#dsn-timestamp')).toBe('feed silent · last 11:59:55 UTC');
  });

  test('a page clock hours off reckons ages on the host\'s clock', async () => {
    // The host wrote its report at the fixed time; this browser's clock is five hours fast.
    const page = await open({ nowMs: FIXED_NOW_MS + 5 * 3600_000 });
    expect((await badge(page)).text).toBe('LIVE');
    await page.clock.runFor(56_000);
    expect((await badge(page)).text).toBe('STALE · as of 11:59 UTC');
  });
});

describe('a present outside the samples', () => {
  // Eight months after the crewed flight's splashdown.
  const DECEMBER = Date.parse('2026-12-14T17:30:00Z');
  const DAY_MS = 86400_000;
  const PSYCHE_SHIFT_MS = 100 * DAY_MS;
  // The test series start 45 days before the present they are made for.
  const PSYCHE_BEGINS = new Date(DECEMBER - 45 * DAY_MS + PSYCHE_SHIFT_MS).toISOString().slice(0, 10);

  function hostData(): ReturnType<typeof defaultHostData> {
    const missions = loadCatalogue();
    const trajectories = trajectoriesFor(missions, DECEMBER);
    // Psyche's series moved a hundred days on: it begins after the present.
    trajectories['psyche'] = trajectories['psyche']!.map((p: TrajectoryPoint) => ({
      ...p,
      timestamp: new Date(Date.parse(p.timestamp) + PSYCHE_SHIFT_MS).toISOString(),
    }));
    return defaultHostData({ missions, trajectories, status: healthyStatus(DECEMBER) });
  }

  test.each([
    ['desktop', { width: 1440, height: 900 }],
    ['narrow', { width: 390, height: 844 }],
  ])('%s: the ended flight says "data ends" on card and overlay and is not LIVE', async (form, viewport) => {
    const page = await open({ viewport, nowMs: DECEMBER, host: hostData() });
    // The finished flight is no longer chosen at start: the first mission still under way is.
    expect(await page.getAttribute('.mission-card.selected', 'data-id')).toBe('parker-solar-probe');
    expect(await page.textContent('.mission-card[data-id="parker-solar-probe"] .status')).toBe('LIVE');

    const artemis = page.locator('.mission-card[data-id="artemis-2"]');
    expect(await artemis.locator('.status').textContent()).toBe('COMPLETE');
    expect(await artemis.locator('.card-data-edge').textContent()).toBe('data ends 2026-04-11');
    expect(await artemis.locator('.card-met').count()).toBe(0);
    expect(await artemis.locator('.card-metrics').count()).toBe(0);
    const psyche = page.locator('.mission-card[data-id="psyche"]');
    expect(await psyche.locator('.card-data-edge').textContent()).toBe(`data begins ${PSYCHE_BEGINS}`);
    expect(await psyche.locator('.status').textContent()).toBe('EN ROUTE');

    await artemis.click();
    await page.clock.runFor(100);
    const texts = await canvasTexts(page);
    expect(texts).toEqual(expect.arrayContaining(['Artemis II', 'data ends 2026-04-11']));
    // Live past the samples: the thumb rests at their end, the stamp beside it reads the present.
    expect(await page.textContent('#time-stamp')).toBe('2026-12-14 17:30:00 UTC');
    expect(texts.some((t) => /^Last distance: \d+K km$/.test(t))).toBe(true);
    expect(texts.some((t) => t.startsWith('MET') || t.startsWith('Distance'))).toBe(false);
    const edge = await page.evaluate(() => window.__canvas.texts.find((t) => t.text.startsWith('data ends'))!.fill);
    expect(edge).toBe('#fbbf24');
    expect(await page.getAttribute('#time-slider', 'aria-valuetext')).toBe('Live, 2026-12-14 17:30:00 UTC, data ends 2026-04-11');
    expect((await badge(page)).text).toBe('STALE · as of 2026-04-11 22:35 UTC');
    await shoot(page, `${form}-data-ended`);

    // A mission whose samples reach the present: live, its stamp the present instant.
    await page.click('.mission-card[data-id="voyager-1"]');
    await page.clock.runFor(100);
    expect((await badge(page)).text).toBe('LIVE');
    const voyager = await canvasTexts(page);
    expect(await page.textContent('#time-stamp')).toBe('2026-12-14 17:30:00 UTC');
    expect(voyager.some((t) => t.startsWith('data '))).toBe(false);
  });
});
