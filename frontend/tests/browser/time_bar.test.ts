// The time bar as a timeline: its ends, milestone marks, playback, the date
// to jump to, and the address that keeps the view. In the page inside a
// stand-in host with the page clock paused at the fixed time (day three of
// the crewed lunar flight, hourly samples for ten days from launch).

import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import type { TrajectoryPoint } from '../../src/records';
import { ARTIFACTS_DIR, loadCatalogue } from '../support/fixtures';
import { defaultHostData, settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';

const session = usePageSession();
const HOUR_MS = 3600_000;

async function open(options: OpenOptions = {}): Promise<Page> {
  const page = await session.open(options);
  await waitForCards(page, loadCatalogue().length);
  return page;
}

const artemis = loadCatalogue().find((m) => m.id === 'artemis-2')!;
const samples = defaultHostData().trajectories['artemis-2'] as TrajectoryPoint[];
const firstMs = Date.parse(samples[0]!.timestamp);
const lastMs = Date.parse(samples[samples.length - 1]!.timestamp);

const sliderValue = (page: Page): Promise<number> => page.$eval('#time-slider', (s) => Number((s as HTMLInputElement).value));
const stampMs = async (page: Page): Promise<number> =>
  Date.parse(`${(await page.textContent('#time-stamp'))!.replace(' UTC', 'Z').replace(' ', 'T')}`);
const isScrubbed = (page: Page): Promise<boolean> => page.$eval('#app', (a) => a.classList.contains('scrubbed'));

describe('time bar as a timeline', () => {
  test('its ends show the first and last samples\' dates, with calendar ticks between and the stamp over the thumb', async () => {
    const page = await open();
    expect([await page.textContent('#time-start'), await page.textContent('#time-end')]).toEqual([
      samples[0]!.timestamp.slice(0, 10),
      samples[samples.length - 1]!.timestamp.slice(0, 10),
    ]);
    expect(await page.getAttribute('#time-ends', 'aria-label')).toBe(
      `Samples from ${samples[0]!.timestamp.slice(0, 19).replace('T', ' ')} UTC to ${samples[samples.length - 1]!.timestamp.slice(0, 19).replace('T', ' ')} UTC`,
    );
    // Ten days: ticks at a whole number of days or hours, never more than one per 64 pixels.
    const ticks = await page.$$eval('.time-tick', (els) => els.map((e) => e.getBoundingClientRect().left));
    const trackWidth = await page.$eval('#time-ticks', (e) => e.clientWidth);
    expect(ticks.length).toBeGreaterThanOrEqual(3);
    expect(ticks.length).toBeLessThanOrEqual(Math.floor(trackWidth / 64));
    // The stamp reads the drawn instant and sits over the thumb.
    expect(await page.textContent('#time-stamp')).toBe('2026-04-03 12:00:00 UTC');
    const stamp = (await page.locator('#time-stamp').boundingBox())!;
    const bar = (await page.locator('#time-slider').boundingBox())!;
    const thumbX = bar.x + 6 + ((bar.width - 12) * (Date.parse('2026-04-03T12:00:00Z') - firstMs)) / (lastMs - firstMs);
    expect(Math.abs(stamp.x + stamp.width / 2 - thumbX)).toBeLessThan(2);
    expect(stamp.y + stamp.height).toBeLessThanOrEqual(bar.y + 1);
  });

  test('a mark per milestone within the samples, named; a click on it or on its timeline entry scrubs there', async () => {
    const page = await open();
    const marks = await page.$$eval('#time-marks .time-mark', (els) =>
      els.map((e) => ({ role: e.getAttribute('role'), title: e.getAttribute('title'), text: e.textContent })),
    );
    // Every milestone but the launch itself, which is the first sample's instant, and those after the last.
    const inSpan = artemis.milestones.filter((m) => {
      const at = m.date ? Date.parse(m.date) : Date.parse(artemis.launch_date) + m.met_seconds! * 1000;
      return at >= firstMs && at <= lastMs;
    });
    expect(marks.map((m) => m.title!.split(', ')[0])).toEqual(inSpan.map((m) => m.name));
    const flyby = marks.find((m) => m.title!.startsWith('Lunar Flyby'))!;
    expect(flyby).toEqual({ role: 'listitem', title: 'Lunar Flyby (Closest Approach), 2026-04-06 17:45:00 UTC', text: flyby.title });

    const flybyMs = Date.parse('2026-04-06T17:45:00Z');
    // The return coast's mark, two hours later, overlaps it: the click goes to the flyby's own.
    await page.locator('#time-marks .time-mark[title^="Lunar Flyby"]').dispatchEvent('click');
    expect(await sliderValue(page)).toBe(Math.round((flybyMs - firstMs) / 1000));
    expect(await isScrubbed(page)).toBe(true);
    // Screen readers hear the milestone the bar rests on.
    expect(await page.getAttribute('#time-slider', 'aria-valuetext')).toBe('2026-04-06 17:45:00 UTC, Lunar Flyby (Closest Approach)');

    await page.click('#time-live');
    await page.click('.card-details-btn');
    await settleTransitions(page);
    const tli = await page.locator('#detail-panel .timeline-item', { hasText: 'Translunar Injection' });
    await tli.locator('.timeline-desc').click();
    expect(await sliderValue(page)).toBe(Math.round((Date.parse('2026-04-02T23:49:00Z') - firstMs) / 1000));
    // The keyboard's way: the entry's instant is a button.
    await page.click('#time-live');
    await page.locator('#detail-panel .timeline-item', { hasText: 'Lunar Flyby' }).locator('.timeline-jump').focus();
    await page.keyboard.press('Enter');
    expect(await sliderValue(page)).toBe(Math.round((flybyMs - firstMs) / 1000));
  });

  // Every control of the bar, in the order the keyboard reaches them.
  const CONTROLS = ['#reset-view', '#time-slider', '#time-play', '#time-rate', '#time-jump', '#time-live'];
  const FORMS: Array<[string, { width: number; height: number }, number]> = [
    // Name, viewport, the smallest target in CSS pixels.
    ['desktop', { width: 1400, height: 900 }, 24],
    ['phone', { width: 390, height: 844 }, 44],
    ['small-phone', { width: 360, height: 640 }, 44],
  ];
  const SELECTED = ['artemis-2', 'voyager-1'];

  test.each(FORMS.flatMap(([form, viewport, target]) => SELECTED.map((id) => [form, viewport, target, id] as const)))(
    '%s, %s: every control whole, apart, big enough and in order; one stamp, clear of the plot\'s figures',
    async (form, viewport, target, id) => {
      const page = await open({ viewport });
      await page.click(`.mission-card[data-id="${id}"] .card-select`);
      await page.keyboard.press('Shift+BracketLeft');
      await page.clock.runFor(300);
      const shot = form === 'desktop' ? page.locator('#trajectory-panel') : page;
      await shot.screenshot({ path: path.join(ARTIFACTS_DIR, `time-bar-${form}-${id}.png`) });

      const boxes = await page.evaluate((ids) => {
        const box = (sel: string) => {
          const r = document.querySelector(sel)!.getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
        };
        return {
          panel: box('#trajectory-panel'),
          canvas: box('#trajectory-canvas'),
          controls: ids.map((sel) => {
            const r = box(sel);
            const el = document.querySelector(sel)!;
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return { sel, ...r, uncovered: hit === el || el.contains(hit) };
          }),
          // Wider than the window anywhere, the page could be scrolled sideways.
          pageWidth: Math.max(document.documentElement.scrollWidth, document.body.scrollWidth),
          windowWidth: window.innerWidth,
          jump: (() => {
            const j = document.getElementById('time-jump') as HTMLInputElement;
            return { value: j.value, scrollWidth: j.scrollWidth, clientWidth: j.clientWidth };
          })(),
        };
      }, CONTROLS);
      expect(boxes.pageWidth).toBeLessThanOrEqual(boxes.windowWidth);
      for (const c of boxes.controls) {
        // Inside the plot's panel and the window, not under anything, finger- or pointer-sized.
        expect(c.left, c.sel).toBeGreaterThanOrEqual(Math.max(0, boxes.panel.left));
        expect(c.right, c.sel).toBeLessThanOrEqual(Math.min(boxes.windowWidth, boxes.panel.right) + 0.5);
        expect(c.bottom, c.sel).toBeLessThanOrEqual(boxes.panel.bottom + 0.5);
        expect(c.uncovered, c.sel).toBe(true);
        expect(Math.min(c.width, c.height), c.sel).toBeGreaterThanOrEqual(target);
        if (form !== 'desktop') expect(c.top, `${c.sel} below the plot`).toBeGreaterThanOrEqual(boxes.canvas.bottom);
      }
      // No two controls overlap.
      for (const [i, a] of boxes.controls.entries()) {
        for (const b of boxes.controls.slice(i + 1)) {
          const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          expect(apart, `${a.sel} and ${b.sel}`).toBe(true);
        }
      }
      // The date field shows its whole text.
      expect(boxes.jump.value).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
      expect(boxes.jump.scrollWidth).toBeLessThanOrEqual(boxes.jump.clientWidth);

      // Tab goes through the controls in the order they are read.
      await page.focus('#reset-view');
      const order = [await page.evaluate(() => `#${document.activeElement!.id}`)];
      for (let i = 1; i < CONTROLS.length; i++) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => `#${document.activeElement!.id}`));
      }
      expect(order).toEqual(CONTROLS);

      // The drawn instant is written once, by the thumb, not again on the canvas.
      expect(await page.textContent('#time-stamp')).toMatch(/^2026-\d\d-\d\d \d\d:\d\d:\d\d UTC$/);
      // The figures above the plot's centre body stay clear of it and of its name.
      const clash = await page.evaluate(() => {
        const texts = window.__canvas.texts;
        const measure = document.createElement('canvas').getContext('2d')!;
        const box = (t: (typeof texts)[number], centred: boolean) => {
          measure.font = t.font;
          const w = measure.measureText(t.text).width;
          const size = parseFloat(/(\d+(?:\.\d+)?)px/.exec(t.font)![1]!);
          const left = centred ? t.x - w / 2 : t.x;
          return { left, right: left + w, top: t.y - size, bottom: t.y + size / 3, text: t.text };
        };
        const body = texts.find((t) => t.text === 'Earth' || t.text === 'Sun')!;
        const disc = window.__canvas.arcs.find((a) => Math.abs(a.x - body.x) < 0.5 && a.y < body.y)!;
        const taken = [box(body, true), { left: disc.x - disc.r - 6, right: disc.x + disc.r + 6, top: disc.y - disc.r - 6, bottom: disc.y + disc.r + 6, text: 'disc' }];
        const overlay = texts.filter((t) => Math.abs(t.x - 20 * devicePixelRatio) < 0.5).map((t) => box(t, false));
        return {
          stamps: texts.filter((t) => / (UTC|[A-Z]{3,4})$/.test(t.text) && /^\d{4}-/.test(t.text)).map((t) => t.text),
          lines: overlay.length,
          clashes: overlay.flatMap((o) =>
            taken.filter((b) => !(o.right <= b.left || b.right <= o.left || o.bottom <= b.top || b.bottom <= o.top)).map((b) => `${o.text} / ${b.text}`),
          ),
        };
      });
      expect(clash.stamps).toEqual([]);
      // The mission's name and at least its distance.
      expect(clash.lines).toBeGreaterThanOrEqual(2);
      expect(clash.clashes).toEqual([]);
    },
  );
});

describe('playback', () => {
  test('at 3,600× the stamp gains about an hour a second of page time and stops at the last sample; Live ends it', async () => {
    const page = await open();
    await page.selectOption('#time-rate', '3600');
    await page.click('#time-play');
    expect(await page.textContent('#time-play')).toBe('Pause');
    const start = await stampMs(page);
    await page.clock.runFor(1000);
    const gained = (await stampMs(page)) - start;
    expect(gained).toBeGreaterThan(0.9 * HOUR_MS);
    expect(gained).toBeLessThan(1.1 * HOUR_MS);
    expect(await isScrubbed(page)).toBe(true);

    // Space on the bar pauses; the drawn instant stays.
    await page.focus('#time-slider');
    await page.keyboard.press('Space');
    expect(await page.textContent('#time-play')).toBe('Play');
    const paused = await stampMs(page);
    await page.clock.runFor(2000);
    expect(await stampMs(page)).toBe(paused);

    // Three hours before the end, then four seconds of playing: it stops at the last sample.
    await page.fill('#time-jump', new Date(lastMs - 3 * HOUR_MS).toISOString().slice(0, 19));
    await page.press('#time-jump', 'Enter');
    expect(await stampMs(page)).toBe(Math.floor((lastMs - 3 * HOUR_MS) / 1000) * 1000);
    await page.click('#time-play');
    expect(await page.textContent('#time-play')).toBe('Pause');
    await page.clock.runFor(4000);
    expect(await page.textContent('#time-play')).toBe('Play');
    expect(await sliderValue(page)).toBe(Number(await page.getAttribute('#time-slider', 'max')));
    expect(await stampMs(page)).toBe(Math.floor(lastMs / 1000) * 1000);

    // Playing on from the end starts at the first sample; Live ends it.
    await page.click('#time-play');
    await page.clock.runFor(500);
    expect(await stampMs(page)).toBeLessThan(firstMs + HOUR_MS);
    await page.click('#time-live');
    expect(await page.textContent('#time-play')).toBe('Play');
    expect(await isScrubbed(page)).toBe(false);
  });

  test('draws several frames a second while playing, and none while paused', async () => {
    const page = await open();
    await page.selectOption('#time-rate', '60');
    await page.click('#time-play');
    await page.evaluate(() => window.__canvas.reset());
    await page.clock.runFor(2000);
    expect(await page.evaluate(() => window.__canvas.frames)).toBeGreaterThanOrEqual(4);
    await page.click('#time-play');
    await page.clock.runFor(100);
    await page.evaluate(() => window.__canvas.reset());
    await page.clock.runFor(5000);
    expect(await page.evaluate(() => window.__canvas.frames)).toBe(0);
  });

  test('a date typed in UTC is drawn, clamped to the samples; a garbled one is marked and changes nothing', async () => {
    const page = await open();
    const cases: Array<[string, number]> = [
      ['2026-04-05 06:07:08', Date.parse('2026-04-05T06:07:08Z')],
      ['2026-04-06T17:45', Date.parse('2026-04-06T17:45:00Z')],
      ['2026-03-01', firstMs],
      ['2026-05-01 00:00 UTC', lastMs],
    ];
    for (const [typed, expected] of cases) {
      await page.fill('#time-jump', typed);
      await page.press('#time-jump', 'Enter');
      expect(await sliderValue(page), typed).toBe(Math.round((expected - firstMs) / 1000));
      expect(await page.getAttribute('#time-jump', 'aria-invalid')).toBeNull();
    }
    await page.fill('#time-jump', 'next Tuesday');
    await page.press('#time-jump', 'Enter');
    expect(await page.getAttribute('#time-jump', 'aria-invalid')).toBe('true');
    expect(await sliderValue(page)).toBe(Math.round((lastMs - firstMs) / 1000));
  });
});

describe('the address keeps the view', () => {
  test('mission, scrubbed instant and Details go into the fragment; a copied address restores them; the title names the mission', async () => {
    const page = await open();
    expect(await page.title()).toBe('Artemis II · Orbelin');
    expect(new URL(page.url()).hash).toBe('#mission=artemis-2');
    const length = await page.evaluate(() => history.length);

    await page.click('.mission-card[data-id="voyager-1"]');
    expect(await page.title()).toBe(`${loadCatalogue().find((m) => m.id === 'voyager-1')!.name} · Orbelin`);
    await page.keyboard.press('Shift+BracketLeft');
    await page.clock.runFor(300);
    const scrubbed = await page.evaluate(() => location.hash);
    expect(scrubbed).toMatch(/^#mission=voyager-1&at=2026-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?Z$/);
    const value = await sliderValue(page);
    // View changes replace the entry; Details adds its one.
    expect(await page.evaluate(() => history.length)).toBe(length);
    await page.click('.card-details-btn');
    await page.clock.runFor(300);
    expect(await page.evaluate(() => location.hash)).toBe(`${scrubbed}&details=open`);
    expect(await page.evaluate(() => history.length)).toBe(length + 1);
    const copied = page.url();

    const other = await session.open({ fragment: new URL(copied).hash });
    await waitForCards(other, loadCatalogue().length);
    await other.waitForFunction(() => document.getElementById('app')!.classList.contains('scrubbed'));
    expect(await other.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id'])).toBe('voyager-1');
    expect(await sliderValue(other)).toBe(value);
    expect(await other.$eval('#detail-panel', (p) => p.classList.contains('visible'))).toBe(true);
    expect(await other.title()).toBe(await page.title());
    // Closing Details there leaves the address without it.
    await other.keyboard.press('Escape');
    await other.waitForFunction(() => !location.hash.includes('details'));
    expect(await other.evaluate(() => location.hash)).toBe(scrubbed);
  });

  test('an address edited in the open tab, and back and forward, are followed, adding no entries of the page\'s own', async () => {
    const page = await open();
    const length = await page.evaluate(() => history.length);
    const go = (fragment: string) => page.evaluate((f) => (location.hash = f), fragment);
    const shown = () =>
      page.evaluate(() => ({
        mission: (document.querySelector('.mission-card.selected') as HTMLElement).dataset['id'],
        stamp: document.getElementById('time-stamp')!.textContent,
        scrubbed: document.getElementById('app')!.classList.contains('scrubbed'),
        details: document.getElementById('detail-panel')!.classList.contains('visible'),
        hash: location.hash,
        entries: history.length,
      }));
    const flyby = '#mission=artemis-2&at=2026-04-06T17:45:00Z';
    const voyager = '#mission=voyager-1&details=open';

    // Each edit is one entry of the browser's; the page writes the view back into it unchanged.
    await go(flyby);
    await page.clock.runFor(1000);
    expect(await shown()).toEqual({
      mission: 'artemis-2', stamp: '2026-04-06 17:45:00 UTC', scrubbed: true, details: false, hash: flyby, entries: length + 1,
    });
    await go(voyager);
    await page.clock.runFor(1000);
    const onVoyager = await shown();
    expect(onVoyager).toMatchObject({ mission: 'voyager-1', scrubbed: false, details: true, hash: voyager, entries: length + 2 });
    expect(await page.title()).toBe('Voyager 1 · Orbelin');

    // Back and forward show each entry's view again.
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => document.querySelector('.mission-card.selected')?.getAttribute('data-id') === 'artemis-2');
    await page.clock.runFor(1000);
    expect(await shown()).toEqual({
      mission: 'artemis-2', stamp: '2026-04-06 17:45:00 UTC', scrubbed: true, details: false, hash: flyby, entries: length + 2,
    });
    await page.evaluate(() => history.forward());
    await page.waitForFunction(() => document.getElementById('detail-panel')!.classList.contains('visible'));
    await page.clock.runFor(1000);
    // Live: only the clock moved on.
    expect(await shown()).toEqual({ ...onVoyager, stamp: expect.stringMatching(/^2026-04-03 12:00:\d\d UTC$/) });

    // Details opened by the address close on its own entry: no step back.
    await page.keyboard.press('Escape');
    await page.clock.runFor(1000);
    expect(await shown()).toMatchObject({ mission: 'voyager-1', details: false, hash: '#mission=voyager-1', entries: length + 2 });

    // An edit naming no mission of the catalogue changes nothing and is put right.
    await go('#mission=no-such-craft&at=2026-04-05T00:00:00Z');
    await page.clock.runFor(1000);
    expect(await shown()).toMatchObject({ mission: 'voyager-1', scrubbed: false, details: false, hash: '#mission=voyager-1' });
    // The page's own writes are not followed back: scrubbing writes the address and stays scrubbed.
    await page.keyboard.press('Shift+BracketLeft');
    await page.clock.runFor(1000);
    expect(await shown()).toMatchObject({ mission: 'voyager-1', scrubbed: true, hash: expect.stringMatching(/^#mission=voyager-1&at=/) });

    // The same address gone to again after the view moved on is followed again.
    await go(flyby);
    await page.keyboard.press(']');
    await page.clock.runFor(1000);
    expect(await shown()).toMatchObject({ mission: 'artemis-2', stamp: '2026-04-06 18:35:12 UTC' });
    await go(flyby);
    await page.clock.runFor(1000);
    expect(await shown()).toMatchObject({ mission: 'artemis-2', stamp: '2026-04-06 17:45:00 UTC', hash: flyby });
  });

  test.each([
    ['an unknown mission', '#mission=no-such-craft&at=2026-04-05T00:00:00Z', 'artemis-2', false],
    ['a garbled instant', '#mission=artemis-2&at=yesterday', 'artemis-2', false],
    ['a live view of another mission', '#mission=voyager-1', 'voyager-1', false],
  ])('%s: the page falls back to what it can show', async (_name, fragment, selected, scrubbed) => {
    const page = await open({ fragment });
    await page.clock.runFor(1000);
    expect(await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id'])).toBe(selected);
    expect(await isScrubbed(page)).toBe(scrubbed);
  });
});

describe('local time', () => {
  test('UTC by default; About\'s toggle shows clock times in the system zone, named, until the page is loaded again', async () => {
    const page = await open({ timezoneId: 'America/New_York' });
    await page.keyboard.press('Shift+BracketLeft');
    await page.click('.card-details-btn');
    const shown = async (p: Page) => ({
      stamp: await p.textContent('#time-stamp'),
      slider: await p.getAttribute('#time-slider', 'aria-valuetext'),
      flyby: await p.locator('#detail-panel .timeline-item', { hasText: 'Lunar Flyby' }).locator('.clock-craft').textContent(),
      // The bar's stamp is the one place the drawn instant is written: the canvas has none of its own.
      canvasClock: await (async () => {
        await p.clock.runFor(200);
        return p.evaluate(() => window.__canvas.texts.filter((t) => / (UTC|EDT)$/.test(t.text)).map((t) => t.text));
      })(),
    });
    expect(await shown(page)).toEqual({
      stamp: '2026-04-03 02:35:12 UTC',
      slider: '2026-04-03 02:35:12 UTC',
      flyby: 'At spacecraft 2026-04-06 17:45:00 UTC',
      canvasClock: [],
    });

    await page.keyboard.press('F1');
    expect(await page.textContent('label.about-option')).toBe('Show times in local time (America/New_York)');
    await page.check('#local-time');
    await page.keyboard.press('Escape');
    // Four hours behind UTC in April, and named so.
    expect(await shown(page)).toEqual({
      stamp: '2026-04-02 22:35:12 EDT',
      slider: '2026-04-02 22:35:12 EDT',
      flyby: 'At spacecraft 2026-04-06 13:45:00 EDT',
      canvasClock: [],
    });
    // The typed date stays UTC.
    expect(await page.inputValue('#time-jump')).toBe('2026-04-03 02:35:12');

    // Nothing is kept: a reload is back in UTC.
    await page.reload();
    await waitForCards(page, loadCatalogue().length);
    await page.waitForFunction(() => document.getElementById('app')!.classList.contains('scrubbed'));
    expect(await page.isChecked('#local-time')).toBe(false);
    expect(await page.textContent('#time-stamp')).toBe('2026-04-03 02:35:12 UTC');
  });
});
