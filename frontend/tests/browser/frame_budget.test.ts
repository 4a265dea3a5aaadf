// How much the page moves by itself, by how the host renders it: in software
// every change that time alone brings lands on one frame a second, with the
// badge and the marker's glow beating in two steps; composited (a GPU) both
// pulse smoothly; with reduced motion nothing pulses. The page clock is
// paused at the fixed time and advanced by the tests.

import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { FIXED_NOW_MS, loadCatalogue } from '../support/fixtures';
import { defaultHostData, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { failingSource, healthyStatus } from '../support/status';

const session = usePageSession();

const GLOW = 'rgba(74, 222, 128, 0.4)';

async function openWithCards(options: OpenOptions = {}): Promise<Page> {
  const page = await session.open(options);
  await waitForCards(page, loadCatalogue().length);
  return page;
}

interface Second {
  frames: number;
  fullFrames: number;
  /** The largest region a partial repaint cleared, as a share of the canvas. */
  largestRegion: number;
  /** The marker's glow blur at the end of the second, CSS pixels; null when none was drawn. */
  glow: number | null;
  badgeOpacity: string;
  badgeAnimation: string;
}

/** Advances the clock a second at a time and reports what each second drew. */
async function seconds(page: Page, count: number): Promise<Second[]> {
  const out: Second[] = [];
  for (let i = 0; i < count; i++) {
    await page.evaluate(() => window.__canvas.reset());
    await page.clock.runFor(1000);
    out.push(
      await page.evaluate((glowColour) => {
        const probe = window.__canvas;
        const canvas = document.getElementById('trajectory-canvas') as HTMLCanvasElement;
        const area = canvas.width * canvas.height;
        const glow = probe.glows.find((g) => g.color === glowColour);
        const badge = getComputedStyle(document.querySelector('.live-badge')!);
        return {
          frames: probe.frames,
          fullFrames: probe.fullFrames,
          largestRegion: Math.max(0, ...probe.regions.map((r) => (r.w * r.h) / area)),
          glow: glow ? glow.blur / window.devicePixelRatio : null,
          badgeOpacity: badge.opacity,
          badgeAnimation: badge.animationName,
        };
      }, GLOW),
    );
  }
  return out;
}

/**
 * How far the canvas as its region repaints left it is from a full frame
 * drawn at the same instant: the largest difference of any pixel's alpha or
 * premultiplied colour, 0 to 255. Antialiasing along a clip's edge differs by
 * a few steps; anything an earlier frame left behind (a stamp's digits, a
 * glow) differs by far more.
 */
async function leftoverAfterRegions(page: Page): Promise<number> {
  return page.evaluate(() => {
    const canvas = document.getElementById('trajectory-canvas') as HTMLCanvasElement;
    const ctx = canvas.getContext('2d')!;
    const before = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const full = window.__canvas.fullFrames;
    // A resize draws the whole frame anew.
    window.dispatchEvent(new Event('resize'));
    if (window.__canvas.fullFrames !== full + 1) return 255;
    const after = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let largest = 0;
    for (let i = 0; i < before.length; i += 4) {
      const a = before[i + 3]!;
      const b = after[i + 3]!;
      largest = Math.max(largest, Math.abs(a - b));
      for (let c = 0; c < 3; c++) largest = Math.max(largest, Math.abs((before[i + c]! * a - after[i + c]! * b) / 255));
    }
    return Math.round(largest);
  });
}

/** Clip edges and leftovers: see leftoverAfterRegions. */
const CLIP_EDGE_TOLERANCE = 32;

/** Opens on Voyager 1, live: its marker stands still, its glow changes with time. */
async function openOnVoyager(options: OpenOptions): Promise<Page> {
  const page = await openWithCards(options);
  await page.click('.mission-card[data-id="voyager-1"]');
  // Onto the next whole second, where the page's frame turns.
  await page.clock.runFor(1000 - (FIXED_NOW_MS % 1000) + 500);
  return page;
}

describe('frame budget', () => {
  test('software: one frame a second repaints only the marker, and the glow and the badge beat with it', async () => {
    const page = await openOnVoyager({ host: defaultHostData({ rendering: 'software' }) });
    expect(await page.getAttribute('html', 'data-motion')).toBe('stepped');
    const drawn = await seconds(page, 4);
    for (const second of drawn) {
      expect(second.frames).toBe(1);
      expect(second.fullFrames).toBe(0);
      // The marker: a small corner of the canvas, not the canvas.
      expect(second.largestRegion).toBeGreaterThan(0);
      expect(second.largestRegion).toBeLessThan(0.02);
      expect(second.badgeAnimation).toBe('none');
    }
    // Two phases, alternating, the badge dim when the glow is low.
    const glows = drawn.map((s) => s.glow);
    expect(new Set(glows)).toEqual(new Set([10, 18]));
    expect(glows[0]).not.toBe(glows[1]);
    expect(glows[1]).not.toBe(glows[2]);
    for (const s of drawn) expect(s.badgeOpacity).toBe(s.glow === 18 ? '1' : '0.7');
    // Nothing of an earlier glow is left behind the regions.
    expect(await leftoverAfterRegions(page)).toBeLessThanOrEqual(CLIP_EDGE_TOLERANCE);
  });

  test('software: a ticking MET line repaints that line, not the overlay, and leaves nothing behind', async () => {
    const page = await openOnVoyager({ host: defaultHostData({ rendering: 'software' }) });
    await page.click('.mission-card[data-id="parker-solar-probe"]');
    await page.clock.runFor(1000);
    const overlay = (): Promise<string[]> => page.evaluate(() => window.__canvas.texts.map((t) => t.text).filter((t) => t.startsWith('MET')));
    const before = await overlay();
    for (const second of await seconds(page, 3)) {
      expect(second.frames).toBe(1);
      expect(second.fullFrames).toBe(0);
      expect(second.largestRegion).toBeLessThan(0.02);
    }
    const after = await overlay();
    expect(after).toHaveLength(1);
    expect(after).not.toEqual(before);
    expect(await leftoverAfterRegions(page)).toBeLessThanOrEqual(CLIP_EDGE_TOLERANCE);
  });

  test('software: each second is laid out once, the clock\'s own task reading no layout before the frame', async () => {
    const page = await openOnVoyager({ host: defaultHostData({ rendering: 'software' }) });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const layoutCount = async (): Promise<number> =>
      (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'LayoutCount')!.value;
    // Whatever a second leaves to lay out is laid out here, frame or not: a layout the task forced comes on top.
    const settle = (): Promise<number> => page.evaluate(() => document.documentElement.offsetHeight);
    const perSecond: number[] = [];
    for (let i = 0; i < 4; i++) {
      await settle();
      const before = await layoutCount();
      await page.clock.runFor(1000);
      await settle();
      perSecond.push((await layoutCount()) - before);
    }
    expect(perSecond).toEqual([1, 1, 1, 1]);
  });

  test('a GPU: the badge pulses smoothly and the marker glow redraws its region up to ten times a second', async () => {
    const page = await openOnVoyager({ host: defaultHostData({ rendering: 'gpu' }) });
    expect(await page.getAttribute('html', 'data-motion')).toBe('smooth');
    const drawn = await seconds(page, 3);
    for (const second of drawn) {
      expect(second.frames).toBeGreaterThanOrEqual(6);
      expect(second.frames).toBeLessThanOrEqual(10);
      expect(second.fullFrames).toBe(0);
      expect(second.largestRegion).toBeLessThan(0.02);
      expect(second.badgeAnimation).toBe('pulse');
    }
    expect(new Set(drawn.map((s) => s.glow)).size).toBe(3);
    expect(await leftoverAfterRegions(page)).toBeLessThanOrEqual(CLIP_EDGE_TOLERANCE);
  });

  test('reduced motion: nothing pulses in either rendering; the clock still moves once a second', async () => {
    for (const rendering of ['software', 'gpu']) {
      const page = await openOnVoyager({ host: defaultHostData({ rendering }), reducedMotion: 'reduce' });
      expect(await page.getAttribute('html', 'data-motion'), rendering).toBe('still');
      // Voyager 1's plot has nothing that time alone changes: it is not drawn again, while the bar's stamp keeps time.
      const stampBefore = Date.parse((await page.textContent('#time-stamp'))!.replace(' UTC', 'Z').replace(' ', 'T'));
      for (const second of await seconds(page, 3)) {
        expect(second.frames, rendering).toBe(0);
        expect(second.glow, rendering).toBe(18);
        expect(second.badgeAnimation, rendering).toBe('none');
        expect(second.badgeOpacity, rendering).toBe('1');
      }
      const stampAfter = Date.parse((await page.textContent('#time-stamp'))!.replace(' UTC', 'Z').replace(' ', 'T'));
      expect(stampAfter - stampBefore, rendering).toBe(3000);
      // A mission clock on the plot (Artemis II's MET line) moves once a second, and still nothing pulses.
      await page.click('.mission-card[data-id="artemis-2"]');
      await page.clock.runFor(100);
      for (const second of await seconds(page, 3)) {
        expect(second.frames, rendering).toBe(1);
        expect(second.fullFrames, rendering).toBe(0);
        expect(second.glow, rendering).toBe(18);
        expect(second.badgeAnimation, rendering).toBe('none');
      }
      await page.context().close();
    }
  });

  test('the host switching to a GPU turns the pulses smooth; back to software steps them again', async () => {
    const page = await openOnVoyager({ host: defaultHostData({ rendering: 'software' }) });
    await page.evaluate(() => window.__stub.emit('rendering:changed', 'gpu'));
    expect(await page.getAttribute('html', 'data-motion')).toBe('smooth');
    expect((await seconds(page, 1))[0]!.badgeAnimation).toBe('pulse');
    await page.evaluate(() => window.__stub.emit('rendering:changed', 'software'));
    expect(await page.getAttribute('html', 'data-motion')).toBe('stepped');
    const [second] = await seconds(page, 1);
    expect(second!.badgeAnimation).toBe('none');
    expect(second!.frames).toBe(1);
  });

  test('a plot without samples draws nothing while its reason stands, and again when the reason changes', async () => {
    const trajectories = defaultHostData().trajectories;
    delete trajectories['artemis-2'];
    delete trajectories['artemis-2-moon'];
    const failing = healthyStatus(FIXED_NOW_MS, {
      horizons: failingSource(FIXED_NOW_MS, 1800, { succeededAgoMs: 7_080_000, failedAgoMs: 900_000, error: 'HTTP 503', retryInMs: 900_000 }),
    });
    for (const rendering of ['software', 'gpu']) {
      const page = await openWithCards({ host: defaultHostData({ rendering, trajectories, status: failing }) });
      expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text)), rendering).toContain(
        'Horizons unreachable, retrying at 12:15 UTC',
      );
      const quiet = await seconds(page, 3);
      expect(quiet.map((s) => s.frames), rendering).toEqual([0, 0, 0]);

      await page.evaluate((s) => window.__stub.emit('status:updated', s), healthyStatus(FIXED_NOW_MS));
      await page.clock.runFor(100);
      expect(await page.evaluate(() => window.__canvas.texts.map((t) => t.text)), rendering).toContain(
        'No trajectory data from Horizons for this mission',
      );
      expect(await page.evaluate(() => window.__canvas.fullFrames), rendering).toBe(1);
      await page.context().close();
    }
  });

  test('software: a marker that moves waits for the frame, but input is drawn at once', async () => {
    // Artemis II crossing 400,000 km of the plot in ten seconds around now.
    const trajectories = defaultHostData().trajectories;
    const template = trajectories['artemis-2']![0] as Record<string, unknown>;
    const at = (ms: number, x: number): unknown => ({ ...template, timestamp: new Date(ms).toISOString(), x, y: 0, z: 0 });
    const racing = { ...trajectories, 'artemis-2': [at(FIXED_NOW_MS - 1000, 0), at(FIXED_NOW_MS + 9000, 400000)] };
    const page = await openWithCards({ host: defaultHostData({ rendering: 'software', trajectories: racing }) });
    await page.clock.runFor(1000 - (FIXED_NOW_MS % 1000) + 500);
    for (const second of await seconds(page, 3)) {
      expect(second.frames).toBe(1);
      expect(second.fullFrames).toBe(0);
    }
    // A marker this fast leaves at once the room kept around it, and its
    // region is drawn from the whole scene. Compared on the frame's own
    // instant: half a second on, the whole frame would show it further on.
    await page.clock.runFor(500);
    expect(await leftoverAfterRegions(page)).toBeLessThanOrEqual(CLIP_EDGE_TOLERANCE);

    await page.evaluate(() => window.__canvas.reset());
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -100);
    await page.clock.runFor(100);
    expect(await page.evaluate(() => window.__canvas.fullFrames)).toBe(1);
  });
});
