// The plot among the planets: the bodies drawn about the Sun and about the
// Earth and their description in words, the whole flight's trail, the zoom's
// bounds, the scale bar and the arrow to an off-screen spacecraft; and the
// screenshots of four kinds of mission at desktop and phone sizes.

import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { ARTIFACTS_DIR, FIXED_NOW_MS, loadCatalogue } from '../support/fixtures';
import { defaultHostData, settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { trajectoriesFor } from '../support/trajectories';

const session = usePageSession();
const DESKTOP = { width: 1400, height: 900 };
const PHONE = { width: 390, height: 844 };

async function openAt(viewport: { width: number; height: number }, options: OpenOptions = {}): Promise<Page> {
  const page = await session.open({ viewport, ...options });
  await waitForCards(page, loadCatalogue().length);
  return page;
}

/** Selects a mission's card and lets the next frame draw. */
async function choose(page: Page, id: string): Promise<void> {
  await page.click(`.mission-card[data-id="${id}"] .card-select`);
  await page.clock.runFor(200);
}

interface Frame {
  texts: Array<{ text: string; x: number; y: number; font: string }>;
  arcs: Array<{ x: number; y: number; r: number }>;
}

async function frame(page: Page): Promise<Frame> {
  await page.clock.runFor(150);
  return page.evaluate(() => ({ texts: window.__canvas.texts, arcs: window.__canvas.arcs }));
}

const describePlot = (page: Page): Promise<string> => page.$eval('#trajectory-description', (el) => el.textContent ?? '');

/** Canvas pixels near a colour (each channel within 40), counted in the whole canvas or a border band. */
function countPixels(page: Page, rgb: [number, number, number], band = 0): Promise<number> {
  return page.$eval(
    '#trajectory-canvas',
    (el, [rgb, band]) => {
      const canvas = el as HTMLCanvasElement;
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) {
        const p = i / 4;
        const x = p % canvas.width;
        const y = Math.floor(p / canvas.width);
        if (band > 0 && x > band && y > band && x < canvas.width - band && y < canvas.height - band) continue;
        if (Math.abs(data[i]! - rgb[0]) < 40 && Math.abs(data[i + 1]! - rgb[1]) < 40 && Math.abs(data[i + 2]! - rgb[2]) < 40) n++;
      }
      return n;
    },
    [rgb, band] as const,
  );
}

/** The spacecraft's ring (7 CSS pixels at ratio 1) and the Sun's disc (8). */
const ringOf = (f: Frame) => f.arcs.find((a) => Math.abs(a.r - 7) < 1e-9)!;
const sunOf = (f: Frame) => f.arcs.find((a) => Math.abs(a.r - 8) < 1e-9)!;
const apart = (a: { x: number; y: number }, b: { x: number; y: number }): number => Math.hypot(a.x - b.x, a.y - b.y);

describe('bodies about the Sun', () => {
  test('Europa Clipper: the planets that fit, Earth and the destination Jupiter marked, the 1 AU circle named; in words with distances', async () => {
    const page = await openAt(DESKTOP);
    await choose(page, 'europa-clipper');
    const shown = (await frame(page)).texts.map((t) => t.text);
    expect(shown).toEqual(expect.arrayContaining(['Sun', 'Earth', 'Jupiter · destination', '1 AU', 'Mars']));
    // Saturn's orbit lies far outside a view that reaches about 4 AU.
    expect(shown).not.toContain('Saturn');

    const text = await describePlot(page);
    expect(text).toMatch(/Also drawn, with their distances from the Sun: .*Earth \d\.\d\d AU/);
    expect(text).toMatch(/Jupiter \(the destination\) \d\.\d\d AU/);
    expect(text).toMatch(/It is [\d.]+M km \(\d\.\d\d AU\) from the Earth\./);
    // The card names the distance from the Earth as well, with AU beside km.
    const card = await page.textContent('.mission-card[data-id="europa-clipper"] .card-metrics');
    expect(card).toMatch(/[\d.]+M km from Sun \(\d\.\d\d AU\)[\d.]+M km from Earth \(\d\.\d\d AU\)/);
  });

  test("phone: the destination's name keeps clear of the figures from the first frame on", async () => {
    const page = await openAt(PHONE);
    // The frame the selection draws at once, before any clock runs.
    await page.click('.mission-card[data-id="europa-clipper"] .card-select');
    const boxes = await page.evaluate(() => {
      const measure = document.createElement('canvas').getContext('2d')!;
      return window.__canvas.texts.map((t) => {
        measure.font = t.font;
        const size = Number(/(\d+(?:\.\d+)?)px/.exec(t.font)?.[1] ?? 10);
        return { text: t.text, x0: t.x, x1: t.x + measure.measureText(t.text).width, y0: t.y - size, y1: t.y + size / 3 };
      });
    });
    const label = boxes.find((b) => b.text === 'Jupiter · destination')!;
    expect(label).toBeDefined();
    const figures = boxes.filter((b) => b.text === 'Europa Clipper' || /^(Distance|Speed|Accel|Signal delay)/.test(b.text));
    expect(figures.length).toBeGreaterThanOrEqual(4);
    for (const line of figures) {
      const overlaps = label.x0 < line.x1 && line.x0 < label.x1 && label.y0 < line.y1 && line.y0 < label.y1;
      expect(overlaps, line.text).toBe(false);
    }
  });

  test('JWST: the Earth at the centre with the Moon and an arrow toward the Sun', async () => {
    const page = await openAt(DESKTOP);
    await choose(page, 'jwst');
    const shown = (await frame(page)).texts.map((t) => t.text);
    expect(shown).toEqual(expect.arrayContaining(['Earth', 'Moon', 'to the Sun']));
    expect(shown).not.toContain('Jupiter');
    expect(await describePlot(page)).toMatch(/It is \d\.\d\d AU from the Sun\. The Moon, \d+K km from the Earth, and an arrow toward the Sun are also shown\./);
  });
});

describe('the whole flight', () => {
  test('Voyager 1 draws its flight from launch as a trail, asked for once at selection', async () => {
    const page = await openAt(DESKTOP);
    await choose(page, 'voyager-1');
    await page.clock.runFor(10000);
    const asked = await page.evaluate(() => window.__stub.trajectoryKeys().filter((k) => k === 'voyager-1-flight').length);
    expect(asked).toBe(1);
    // The trail's blue, beyond what the sample window alone draws.
    const trail = await countPixels(page, [56, 189, 248]);

    const without = await session.open({
      viewport: DESKTOP,
      host: defaultHostData({
        trajectories: Object.fromEntries(
          Object.entries(trajectoriesFor(loadCatalogue(), FIXED_NOW_MS)).filter(([key]) => !key.endsWith('-flight')),
        ),
      }),
    });
    await waitForCards(without, loadCatalogue().length);
    await choose(without, 'voyager-1');
    await without.clock.runFor(10000);
    // Not there: asked for once, not again every second.
    expect(await without.evaluate(() => window.__stub.trajectoryKeys().filter((k) => k === 'voyager-1-flight').length)).toBe(1);
    const noTrail = await countPixels(without, [56, 189, 248]);
    expect(trail).toBeGreaterThan(noTrail + 200);
    // Saturn and Jupiter, passed on the way, are drawn at the whole view.
    expect((await frame(page)).texts.map((t) => t.text)).toEqual(expect.arrayContaining(['Saturn', 'Earth', 'Neptune']));
  });

  test('a crewed lunar flight asks for no whole flight', async () => {
    const page = await openAt(DESKTOP);
    await choose(page, 'artemis-2');
    await page.clock.runFor(5000);
    expect(await page.evaluate(() => window.__stub.trajectoryKeys().filter((k) => k.endsWith('-flight')))).toEqual([]);
  });
});

describe('zoom, scale and the way back', () => {
  test('the zoom stops at its bounds, labels keep their size, the scale bar follows, an arrow points to an off-screen craft', async () => {
    const page = await openAt(DESKTOP);
    await choose(page, 'voyager-1');
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    const home = await frame(page);
    const scaleText = (f: Frame): string => f.texts.find((t) => / (AU|km)$/.test(t.text) && t.text !== '1 AU')?.text ?? '';
    const sunLabelFont = (f: Frame): string => f.texts.find((t) => t.text === 'Sun')!.font;
    const span = (f: Frame): number => apart(ringOf(f), sunOf(f));

    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 40; i++) await page.mouse.wheel(0, 100);
    const farOut = await frame(page);
    await page.mouse.wheel(0, 100);
    expect(span(await frame(page))).toBeCloseTo(span(farOut), 6);
    // Out a bit beyond the whole scene, not to a dot.
    expect(span(farOut) / span(home)).toBeGreaterThan(0.1);
    expect(span(farOut) / span(home)).toBeLessThanOrEqual(0.5 + 1e-9);
    expect(sunLabelFont(farOut)).toBe(sunLabelFont(home));
    expect(scaleText(farOut)).not.toBe(scaleText(home));

    // In on the Sun, until a few of the spacecraft's daily steps would fill the canvas.
    await page.click('#reset-view');
    await frame(page);
    // On screen the spacecraft needs no arrow at the canvas's edge.
    expect(await countPixels(page, [74, 222, 128], 40)).toBe(0);
    // About the Sun (the spacecraft itself may lie under the time bar).
    const sun = sunOf(await frame(page));
    await page.mouse.move(box.x + sun.x, box.y + sun.y);
    for (let i = 0; i < 120; i++) await page.mouse.wheel(0, -100);
    const farIn = await frame(page);
    await page.mouse.wheel(0, -100);
    expect(span(await frame(page))).toBeCloseTo(span(farIn), 3);
    expect(span(farIn) / span(home)).toBeGreaterThan(100);
    expect(scaleText(farIn)).toMatch(/ km$/);
    expect(ringOf(farIn).r).toBe(7);
    // Far off screen now, the spacecraft is pointed at from the edge in its green.
    expect(await countPixels(page, [74, 222, 128], 40)).toBeGreaterThan(10);
  });
});

describe('screenshots', () => {
  test.each([
    ['desktop', DESKTOP],
    ['phone', PHONE],
  ])('%s: Voyager 1, Europa Clipper, JWST and Artemis II', async (name, viewport) => {
    const page = await openAt(viewport);
    for (const id of ['voyager-1', 'europa-clipper', 'jwst', 'artemis-2']) {
      await choose(page, id);
      await settleTransitions(page);
      await frame(page);
      await page.screenshot({ path: path.join(ARTIFACTS_DIR, `planets-${name}-${id}.png`) });
    }
  });
});
