// Time scrubbing, signal delay and the milestones' two clocks, in the page
// inside a stand-in host with the page clock paused at the fixed time (day
// three of the crewed lunar flight, hourly samples from launch).

import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import type { DrawnArc, DrawnText } from '../support/canvas_probe';
import { ARTIFACTS_DIR, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';

const session = usePageSession();

async function open(options: OpenOptions = {}): Promise<Page> {
  const page = await session.open(options);
  await waitForCards(page, loadCatalogue().length);
  return page;
}

// The time bar's stamp: amber while scrubbed, the secondary text colour while live.
const SCRUBBED_COLOUR = 'rgb(251, 191, 36)';
const LIVE_COLOUR = 'rgb(148, 163, 184)';

interface Stamp {
  text: string;
  fill: string;
}

interface Frame {
  texts: DrawnText[];
  arcs: DrawnArc[];
  /** The drawn instant as the bar's stamp writes it (the canvas writes it nowhere else). */
  stamp: Stamp;
}

/** The next drawn frame (the renderer draws at most every 100 ms). */
async function frame(page: Page): Promise<Frame> {
  await page.clock.runFor(100);
  return page.evaluate(() => {
    const stamp = document.getElementById('time-stamp')!;
    return {
      texts: window.__canvas.texts,
      arcs: window.__canvas.arcs,
      stamp: { text: stamp.textContent ?? '', fill: getComputedStyle(stamp).color },
    };
  });
}

const stampOf = (f: Frame): Stamp => {
  // The canvas does not write the instant again beside the bar.
  expect(f.texts.filter((t) => t.text.endsWith(' UTC'))).toEqual([]);
  return f.stamp;
};
/** The spacecraft's ring, 7 CSS pixels in radius at zoom 1 and ratio 1. */
const markerOf = (f: Frame): DrawnArc => f.arcs.find((a) => Math.abs(a.r - 7) < 1e-9)!;
/** The Moon's disc, 5 CSS pixels in radius. */
const moonOf = (f: Frame): DrawnArc => f.arcs.find((a) => Math.abs(a.r - 5) < 1e-9)!;
const apart = (a: { x: number; y: number }, b: { x: number; y: number }): number => Math.hypot(a.x - b.x, a.y - b.y);

const isScrubbed = (page: Page): Promise<boolean> => page.$eval('#app', (a) => a.classList.contains('scrubbed'));

/** Puts the mouse on the time bar's thumb and presses it. */
async function grabThumb(page: Page): Promise<{ x: number; y: number; width: number }> {
  const box = (await page.locator('#time-slider').boundingBox())!;
  const { value, max } = await page.$eval('#time-slider', (s) => ({ value: Number((s as HTMLInputElement).value), max: Number((s as HTMLInputElement).max) }));
  const thumb = 12;
  const x = box.x + thumb / 2 + ((box.width - thumb) * value) / max;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  return { x: box.x + thumb / 2, y, width: box.width - thumb };
}

describe('time bar', () => {
  test('is an accessible slider over the selected series, live at load', async () => {
    const page = await open();
    const bar = await page.$eval('#time-slider', (s) => {
      const input = s as HTMLInputElement;
      return { type: input.type, min: input.min, max: input.max, value: input.value, label: input.getAttribute('aria-label'), text: input.getAttribute('aria-valuetext') };
    });
    // Ten days of hourly samples; the fixed time is 37 h 24 min 48 s after launch.
    expect(bar).toEqual({
      type: 'range',
      min: '0',
      max: String(10 * 86400),
      value: String(37 * 3600 + 24 * 60 + 48),
      label: 'Time along the trajectory',
      text: 'Live, 2026-04-03 12:00:00 UTC',
    });
    expect(await page.getAttribute('#time-live', 'aria-pressed')).toBe('true');
    expect(await isScrubbed(page)).toBe(false);
    const f = await frame(page);
    expect(stampOf(f).fill).toBe(LIVE_COLOUR);
    // Keyboard users reach the bar with Tab.
    await page.focus('#time-slider');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('time-slider');
  });

  test('dragging it moves marker, Moon and time stamp along the path, past the Moon; Live returns', async () => {
    const page = await open();
    const live = await frame(page);
    expect(apart(markerOf(live), moonOf(live))).toBeGreaterThan(100);

    // The free-return path of the test data passes the Moon 4.6 days after launch, of its 10.
    const thumb = await grabThumb(page);
    await page.mouse.move(thumb.x + thumb.width * 0.3, thumb.y, { steps: 4 });
    await page.mouse.move(thumb.x + thumb.width * 0.46, thumb.y, { steps: 4 });
    await page.mouse.up();
    expect(await isScrubbed(page)).toBe(true);
    const flyby = await frame(page);
    expect(stampOf(flyby).text).toMatch(/^2026-04-06 1[23]:\d\d:\d\d UTC$/);
    expect(stampOf(flyby).fill).toBe(SCRUBBED_COLOUR);
    expect(apart(markerOf(flyby), moonOf(live))).toBeGreaterThan(100);
    expect(apart(moonOf(flyby), moonOf(live))).toBeGreaterThan(50);
    // Marker beside the Moon: a few thousand km on a scale of 400,000 km to 300 pixels.
    expect(apart(markerOf(flyby), moonOf(flyby))).toBeLessThan(20);
    expect(flyby.texts.some((t) => /^MET: T\+4d 1[345]:\d\d:\d\d$/.test(t.text))).toBe(true);
    expect(await page.getAttribute('#time-live', 'aria-pressed')).toBe('false');
    expect(await page.getAttribute('#time-slider', 'aria-valuetext')).toMatch(/^2026-04-06 1[23]:\d\d:\d\d UTC$/);
    // The badge stops pulsing and turns dim, its text still readable.
    expect(await page.$eval('.live-badge', (b) => {
      const style = getComputedStyle(b);
      return { animation: style.animationName, opacity: style.opacity, color: style.color };
    })).toEqual({ animation: 'none', opacity: '1', color: 'rgb(136, 150, 171)' });

    await page.click('#time-live');
    expect(await isScrubbed(page)).toBe(false);
    const back = await frame(page);
    expect(stampOf(back).fill).toBe(LIVE_COLOUR);
    expect(stampOf(back).text).toBe(stampOf(live).text);
    expect(markerOf(back).x).toBeCloseTo(markerOf(live).x, 0);
    expect(markerOf(back).y).toBeCloseTo(markerOf(live).y, 0);
    expect(await page.$eval('.live-badge', (b) => getComputedStyle(b).animationName)).toBe('pulse');

    // Live stays live: the bar follows the clock.
    await page.clock.runFor(3000);
    expect(await isScrubbed(page)).toBe(false);
    expect(await page.getAttribute('#time-slider', 'aria-valuetext')).toBe('Live, 2026-04-03 12:00:03 UTC');
  });

  test('"[" and "]" step one sample, with Shift ten; arrows on the bar step too; "L" returns to live', async () => {
    const page = await open();
    const live = await frame(page);
    const stamps: string[] = [];
    const markers: DrawnArc[] = [];
    for (const key of [']', '[', 'Shift+BracketRight', 'Shift+BracketLeft']) {
      await page.keyboard.press(key);
      const f = await frame(page);
      stamps.push(stampOf(f).text);
      markers.push(markerOf(f));
      expect(stampOf(f).fill).toBe(SCRUBBED_COLOUR);
    }
    // Samples every hour from launch at 22:35:12; the fixed time lies between two of them.
    expect(stamps).toEqual([
      '2026-04-03 12:35:12 UTC',
      '2026-04-03 11:35:12 UTC',
      '2026-04-03 21:35:12 UTC',
      '2026-04-03 11:35:12 UTC',
    ]);
    expect(apart(markers[2]!, markers[1]!)).toBeGreaterThan(5);
    expect(markers[3]).toEqual(markers[1]);
    expect(await page.$eval('#time-slider', (s) => (s as HTMLInputElement).value)).toBe(String(37 * 3600));

    await page.focus('#time-slider');
    await page.keyboard.press('ArrowRight');
    expect(stampOf(await frame(page)).text).toBe('2026-04-03 12:35:12 UTC');
    await page.keyboard.press('Shift+ArrowLeft');
    expect(stampOf(await frame(page)).text).toBe('2026-04-03 02:35:12 UTC');

    await page.keyboard.press('l');
    expect(await isScrubbed(page)).toBe(false);
    const back = await frame(page);
    expect(stampOf(back)).toEqual(stampOf(live));
    expect(markerOf(back).x).toBeCloseTo(markerOf(live).x, 0);
  });

  test('selecting another mission returns to live, with the bar over the new series', async () => {
    const page = await open();
    await page.keyboard.press('Shift+BracketLeft');
    expect(await isScrubbed(page)).toBe(true);
    await page.click('.mission-card[data-id="voyager-1"]');
    expect(await isScrubbed(page)).toBe(false);
    // 91 daily samples.
    expect(await page.getAttribute('#time-slider', 'max')).toBe(String(90 * 86400));
    const f = await frame(page);
    expect(stampOf(f).fill).toBe(LIVE_COLOUR);
    expect(stampOf(f).text).toBe('2026-04-03 12:00:00 UTC');

    // Clicking the selected card again is a selection too.
    await page.keyboard.press(']');
    expect(await isScrubbed(page)).toBe(true);
    await page.click('.mission-card[data-id="voyager-1"]');
    expect(await isScrubbed(page)).toBe(false);
  });

  test('redraws stay within ten a second while the bar is dragged', async () => {
    const page = await open();
    const thumb = await grabThumb(page);
    await page.evaluate(() => window.__canvas.reset());
    // Forty moves in two seconds of page time: four inputs for every frame the cap allows.
    for (let i = 1; i <= 40; i++) {
      await page.mouse.move(thumb.x + (thumb.width * i) / 50, thumb.y);
      await page.clock.runFor(50);
    }
    await page.mouse.up();
    const frames = await page.evaluate(() => window.__canvas.frames);
    expect(frames).toBeGreaterThanOrEqual(10);
    expect(frames).toBeLessThanOrEqual(20);
    expect(await isScrubbed(page)).toBe(true);
  });
});

describe('signal delay', () => {
  test('the overlay shows the one-way light time, and the DSN measured figure beside it while live', async () => {
    const page = await open();
    const delay = (f: Frame): string | undefined => f.texts.find((t) => t.text.startsWith('Signal delay'))?.text;
    // The crewed flight is some 250,000 km out on day three.
    expect(delay(await frame(page))).toMatch(/^Signal delay 0\.\d\ds$/);

    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
    // Half the 1.68 s round trip of the first contact that reports one.
    expect(delay(await frame(page))).toMatch(/^Signal delay 0\.\d\ds · measured 0\.84s$/);
    // A scrubbed instant has no measurement beside it.
    await page.keyboard.press(']');
    expect(delay(await frame(page))).toMatch(/^Signal delay 0\.\d\ds$/);

    await page.click('.mission-card[data-id="voyager-1"]');
    expect(delay(await frame(page))).toMatch(/^Signal delay 2[23]h \d\dm \d\ds · measured 23h 10m \d\ds$/);
  });

  test('the detail panel shows the delay now and both clocks of every milestone with an instant', async () => {
    const page = await open();
    await page.click('.card-details-btn');
    const tiles = await page.$$eval('#detail-panel .stat-label', (l) => l.map((x) => x.textContent));
    expect(tiles).toEqual(['Distance (Earth)', 'Velocity', 'Decel', 'MET', 'Position', 'Signal delay']);
    expect(await page.textContent('#detail-panel .stat:last-child .stat-value')).toMatch(/^0\.\d\ds$/);

    const clocks = await page.$$eval('#detail-panel .timeline-item', (items) =>
      items.map((i) => [...i.querySelectorAll('.milestone-clocks > *')].map((s) => s.textContent)),
    );
    expect(clocks).toHaveLength(11);
    // Every milestone of the flight has an instant: a date, or launch plus its elapsed time.
    expect(clocks[0]).toEqual(['At spacecraft 2026-04-01 22:35:12 UTC', 'Heard on Earth 2026-04-01 22:35:12 UTC']);
    expect(clocks[6]![0]).toBe('At spacecraft 2026-04-06 17:45:00 UTC');
    // Near the Moon: a little over a second later on Earth.
    expect(clocks[6]![1]).toBe('Heard on Earth 2026-04-06 17:45:01 UTC');
    // Splashdown, back at the Earth.
    expect(clocks[10]).toEqual(['At spacecraft 2026-04-11 00:21:00 UTC', 'Heard on Earth 2026-04-11 00:21:00 UTC']);
  });
});

describe('screenshots', () => {
  async function shoot(page: Page, name: string): Promise<void> {
    await settleTransitions(page);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, `${name}.png`) });
  }

  test('desktop: scrubbed to the lunar flyby, the timeline\'s clocks, the keys in the about screen', async () => {
    const page = await open({ viewport: { width: 1440, height: 900 } });
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
    // From 12:00 on day three to the flyby of the test path: 73 hourly steps.
    for (let i = 0; i < 7; i++) await page.keyboard.press('Shift+BracketRight');
    for (let i = 0; i < 3; i++) await page.keyboard.press(']');
    await frame(page);
    await shoot(page, 'desktop-scrubbed-flyby');

    await page.keyboard.press('l');
    await page.click('.card-details-btn');
    await page.$eval('#detail-panel', (p) => p.scrollTo(0, p.scrollHeight));
    await frame(page);
    await shoot(page, 'desktop-detail-timeline-clocks');

    await page.keyboard.press('Escape');
    await page.click('.mission-card[data-id="voyager-1"]');
    await frame(page);
    await shoot(page, 'desktop-voyager-1-signal-delay');
  });

  test('narrow: a finger drags the time bar', async () => {
    const page = await open({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true });
    const live = stampOf(await frame(page)).text;
    const box = (await page.locator('#time-slider').boundingBox())!;
    const { value, max } = await page.$eval('#time-slider', (s) => ({ value: Number((s as HTMLInputElement).value), max: Number((s as HTMLInputElement).max) }));
    const x0 = box.x + 6 + ((box.width - 12) * value) / max;
    const y = box.y + box.height / 2;
    const cdp = await page.context().newCDPSession(page);
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', x: number): Promise<unknown> =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 0 }] });
    await touch('touchStart', x0);
    for (let i = 1; i <= 5; i++) await touch('touchMove', x0 + i * 30);
    await touch('touchEnd', x0 + 150);
    expect(await isScrubbed(page)).toBe(true);
    const scrubbed = await frame(page);
    expect(stampOf(scrubbed).fill).toBe(SCRUBBED_COLOUR);
    // 150 CSS pixels of the bar's travel over ten days: that share of them later, give or take a pixel's worth.
    expect(stampOf(scrubbed).text > live).toBe(true);
    const stampMs = Date.parse(`${stampOf(scrubbed).text.replace(' UTC', 'Z').replace(' ', 'T')}`);
    const expectedMs = Date.parse(`${live.replace(' UTC', 'Z').replace(' ', 'T')}`) + (150 / (box.width - 12)) * max * 1000;
    expect(Math.abs(stampMs - expectedMs)).toBeLessThan((2 / (box.width - 12)) * max * 1000);
    await shoot(page, 'narrow-scrubbed');
  });
});
