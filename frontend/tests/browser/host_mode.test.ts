// The page inside a stand-in host: catalogue, selection, panels, controls,
// events and the canvas, with the page clock paused at the fixed time.

import type { CDPSession, Page } from 'playwright-core';
import type { TrajectoryPoint } from '../../src/records';
import { describe, expect, test } from 'vitest';
import { FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { defaultHostData, settleTransitions, waitForCards, type OpenOptions } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { healthySource, healthyStatus } from '../support/status';

const session = usePageSession();

async function openWithCards(options: OpenOptions = {}): Promise<Page> {
  const page = await session.open(options);
  await waitForCards(page, (options.host?.missions ?? loadCatalogue()).length);
  return page;
}

/** Where the plot drew Earth's label, once the next frame is drawn. */
async function earthLabelAt(page: Page): Promise<{ x: number; y: number }> {
  await page.clock.runFor(100);
  return page.evaluate(() => {
    const t = window.__canvas.texts.find((x) => x.text === 'Earth')!;
    return { x: t.x, y: t.y };
  });
}

const selectedIds = (page: Page): Promise<string[]> =>
  page.$$eval('#mission-list .mission-card.selected', (cards) => cards.map((c) => (c as HTMLElement).dataset['id'] ?? ''));

const trajectoryRequests = (page: Page, key: string): Promise<number> =>
  page.evaluate(
    (k) => window.__stub.calls.filter((c) => c.command === 'get_trajectory' && (c.args as { missionId: string }).missionId === k).length,
    key,
  );

const canvasTexts = (page: Page): Promise<string[]> => page.evaluate(() => window.__canvas.texts.map((t) => t.text));

const hasClass = (page: Page, selector: string, cls: string): Promise<boolean> =>
  page.$eval(selector, (el, c) => el.classList.contains(c), cls);

describe('start-up', () => {
  test('shows every mission and selects the first active one', async () => {
    const page = await openWithCards();
    const catalogue = loadCatalogue();
    const ids = await page.$$eval('#mission-list .mission-card', (cards) => cards.map((c) => (c as HTMLElement).dataset['id']));
    expect(ids).toEqual(catalogue.map((m) => m.id));
    expect(await selectedIds(page)).toEqual(['artemis-2']);
    expect(await page.$$eval('.card-details-btn', (b) => b.map((x) => x.closest('.mission-card')?.getAttribute('data-id')))).toEqual(['artemis-2']);

    const first = page.locator('.mission-card[data-id="artemis-2"]');
    expect(await first.locator('.status').textContent()).toBe('LIVE');
    expect(await first.locator('.status').getAttribute('style')).toBe('color:var(--accent-green)');
    expect(await first.locator('.card-met').textContent()).toBe('T+1d 13:24:48');
    expect(await first.locator('.card-milestone').textContent()).toBe('Next: Lunar Flyby (Closest Approach) T-3d 5h');
    expect(await first.locator('.card-metrics span').first().textContent()).toMatch(/^\d+K km from Earth$/);

    const juno = page.locator('.mission-card[data-id="juno"]');
    expect(await juno.locator('.status').textContent()).toBe('COMPLETE');
    expect(await juno.locator('.card-milestone').count()).toBe(0);
    expect(await juno.locator('.card-metrics span').first().textContent()).toMatch(/ from Sun \(\d+\.\d\d AU\)$/);

    // Each mission asked for once, the Moon of the crewed flight too.
    expect(await trajectoryRequests(page, 'artemis-2-moon')).toBe(1);
    expect(await trajectoryRequests(page, 'voyager-1')).toBe(1);
    expect(await page.evaluate(() => window.__stub.calls.filter((c) => c.command === 'get_missions').length)).toBe(1);

    const texts = await canvasTexts(page);
    expect(texts).toEqual(expect.arrayContaining(['Earth', 'Moon', 'Artemis II', 'MET: T+1d 13:24:48']));
    expect(texts.some((t) => t.startsWith('Distance: ') && t.endsWith('K km'))).toBe(true);
    expect(await page.textContent('#about-version')).toBe('v0.3.1');
  });

  test('emits the head in order, without an analytics tag by default', async () => {
    const page = await openWithCards();
    const head = await page.$$eval('head > *', (els) =>
      els.map((e) => `${e.tagName.toLowerCase()}${e.getAttribute('type') ? `[${e.getAttribute('type')}]` : ''}${e.getAttribute('rel') ? `[${e.getAttribute('rel')}]` : ''}`),
    );
    expect(head).toEqual(['meta', 'meta', 'title', 'script[module]', 'link[stylesheet]']);
    // The title names the mission on show.
    expect(await page.title()).toBe('Artemis II · Orbelin');
    expect(await page.$$eval('script[src]', (s) => s.map((x) => x.getAttribute('src')))).toEqual([
      expect.stringMatching(/^\.\/assets\/index-[\w-]+\.js$/),
    ]);
  });

  test('without a catalogue shows no card and invites a selection', async () => {
    const page = await session.open({ host: defaultHostData({ missionsError: 'service unavailable' }) });
    await page.waitForFunction(() => !document.querySelector('#mission-list .mission-card'));
    expect(await page.$$eval('#mission-list > *', (c) => c.length)).toBe(0);
    expect(await canvasTexts(page)).toContain('Select a mission to view trajectory');

    // A later catalogue change fills the list, still without a selection.
    await page.evaluate((m) => {
      window.__stub.setMissions(m);
      window.__stub.emit('missions:updated', null);
    }, loadCatalogue());
    await waitForCards(page, 13);
    expect(await selectedIds(page)).toEqual([]);
  });

  test('with no active mission selects the first one', async () => {
    const missions = loadCatalogue().map((m) => ({ ...m, status: m.status === 'active' ? 'cruise' : m.status }));
    const page = await openWithCards({ host: defaultHostData({ missions }) });
    expect(await selectedIds(page)).toEqual(['artemis-2']);
    expect(await page.locator('.card-met').count()).toBe(0);
  });
});

describe('selection', () => {
  test('a card click moves the highlight and the Details button and redraws the canvas', async () => {
    const page = await openWithCards();
    await page.click('.mission-card[data-id="voyager-1"]');
    expect(await selectedIds(page)).toEqual(['voyager-1']);
    expect(await page.locator('.mission-card[data-id="voyager-1"] .card-details-btn').count()).toBe(1);
    expect(await page.locator('.card-details-btn').count()).toBe(1);
    const texts = await canvasTexts(page);
    expect(texts).toEqual(expect.arrayContaining(['Sun', 'Voyager 1']));
    expect(texts).not.toContain('Moon');
    expect(texts.some((t) => t.startsWith('MET'))).toBe(false);

    await page.click('.mission-card[data-id="jwst"]');
    expect(await canvasTexts(page)).toEqual(expect.arrayContaining(['Earth', 'James Webb Space Telescope']));
  });

  test('"mission:select" from the host selects that mission as a click does; an unknown id changes nothing', async () => {
    const page = await openWithCards();
    await page.evaluate(() => window.__stub.emit('mission:select', 'no-such-mission'));
    expect(await selectedIds(page)).toEqual(['artemis-2']);
    await page.evaluate(() => window.__stub.emit('mission:select', 'voyager-1'));
    await page.waitForFunction(() => document.querySelector('.mission-card.selected')?.getAttribute('data-id') === 'voyager-1');
    expect(await selectedIds(page)).toEqual(['voyager-1']);
    expect(await page.locator('.mission-card[data-id="voyager-1"] .card-details-btn').count()).toBe(1);
    expect(await canvasTexts(page)).toEqual(expect.arrayContaining(['Sun', 'Voyager 1']));
  });
});

describe('trajectory updates', () => {
  const stored = (keys: string[]): { keys: string[]; stored_at: string } => ({
    keys,
    stored_at: new Date(FIXED_NOW_MS).toISOString(),
  });
  const askedKeys = (page: Page): Promise<string[]> => page.evaluate(() => window.__stub.trajectoryKeys());
  const mostInFlight = (page: Page): Promise<number> => page.evaluate(() => window.__stub.maxTrajectoriesInFlight);
  const cardFigures = (page: Page, id: string): Promise<string | null> =>
    page.locator(`.mission-card[data-id="${id}"] .card-metrics`).textContent({ timeout: 1000 }).catch(() => null);

  test('a page opened before the host has stored anything fills every card when samples are stored', async () => {
    const catalogue = loadCatalogue();
    const samples = defaultHostData().trajectories;
    const noRefreshYet = healthyStatus(FIXED_NOW_MS, {
      horizons: { ...healthySource(FIXED_NOW_MS, 1800, 0), last_success: null, next_attempt: null },
    });
    const page = await openWithCards({ host: defaultHostData({ trajectories: {}, status: noRefreshYet }) });
    // Each mission asked for once, one at a time; no Moon before its flight has samples.
    expect(await askedKeys(page)).toEqual(catalogue.map((m) => m.id));
    expect(await page.locator('.card-metrics').count()).toBe(0);
    expect(await canvasTexts(page)).toContain('Loading trajectory data...');
    expect(await page.textContent('#detail-panel')).toContain('Trajectory data unavailable for this mission.');

    // Picked while the host is still at work: the next pass asks for it first.
    await page.click('.mission-card[data-id="psyche"]');
    const before = (await askedKeys(page)).length;
    await page.evaluate(
      ({ samples, status, event }) => {
        for (const [key, series] of Object.entries(samples)) window.__stub.setTrajectory(key, series);
        window.__stub.setStatus(status);
        window.__stub.emit('status:updated', status);
        window.__stub.emit('trajectories:updated', event);
      },
      { samples, status: healthyStatus(FIXED_NOW_MS), event: stored(Object.keys(samples)) },
    );
    await page.waitForFunction((n) => document.querySelectorAll('#mission-list .card-metrics').length === n, catalogue.length);

    const rest = catalogue.filter((m) => m.id !== 'psyche').flatMap((m) => (m.id === 'artemis-2' ? [m.id, 'artemis-2-moon'] : [m.id]));
    // The chosen mission's whole flight right after its samples.
    expect((await askedKeys(page)).slice(before)).toEqual(['psyche', 'psyche-flight', ...rest]);
    expect(await mostInFlight(page)).toBe(1);
    for (const mission of catalogue) {
      const figures = await page.$$eval(`.mission-card[data-id="${mission.id}"] .card-metrics span`, (s) => s.map((x) => x.textContent));
      expect(figures[0], mission.id).toMatch(/^-?\d+(\.\d)?[KMB]? km from (Earth|Sun)( \(\d+\.\d+ AU\))?$/);
      // About the Sun, the distance from the Earth comes next.
      const speed = mission.reference_frame === 'sun_centered' ? figures[2] : figures[1];
      if (mission.reference_frame === 'sun_centered') expect(figures[1], mission.id).toMatch(/ km from Earth( \(\d+\.\d+ AU\))?$/);
      expect(speed, mission.id).toMatch(/^\d+(\.\d+)? km\/s$/);
    }
    expect(await canvasTexts(page)).toContain('Psyche');
    expect(await page.locator('#detail-panel .stats-grid').count()).toBe(1);
  });

  test('a course correction reaches the open page; zoom, pan, scrubbed instant and open panel stay', async () => {
    const page = await openWithCards();
    await page.click('.card-details-btn');
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    await page.mouse.move(box.x + 200, box.y + 150);
    await page.mouse.wheel(0, -100);
    await page.mouse.down();
    await page.mouse.move(box.x + 230, box.y + 170);
    await page.mouse.up();
    // Three samples back from the present: 09:35:12 on day three.
    for (let i = 0; i < 3; i++) await page.keyboard.press('[');
    await page.clock.runFor(100);
    type Seen = { earth: { x: number; y: number }; stamp: string; distance: string; value: string };
    const seen = (): Promise<Seen> =>
      page.evaluate(() => {
        const texts = window.__canvas.texts;
        const earth = texts.find((t) => t.text === 'Earth')!;
        return {
          earth: { x: earth.x, y: earth.y },
          stamp: document.getElementById('time-stamp')!.textContent!,
          distance: texts.find((t) => t.text.startsWith('Distance: '))!.text,
          value: (document.getElementById('time-slider') as HTMLInputElement).value,
        };
      });
    const before = await seen();
    expect(before.stamp).toBe('2026-04-03 09:35:12 UTC');
    const cardBefore = await cardFigures(page, 'artemis-2');
    const tileBefore = await page.textContent('#detail-panel .stat-value');

    // The host refines the flight: every position 4 % nearer the Earth.
    const samples = defaultHostData().trajectories['artemis-2'] as TrajectoryPoint[];
    const corrected = samples.map((p) => ({ ...p, x: p.x * 0.96, y: p.y * 0.96, z: p.z * 0.96 }));
    await page.evaluate(
      ({ series, event }) => {
        window.__stub.setTrajectory('artemis-2', series);
        window.__stub.emit('trajectories:updated', event);
      },
      { series: corrected, event: stored(['artemis-2']) },
    );
    await page.waitForFunction((text) => document.querySelector('.mission-card[data-id="artemis-2"] .card-metrics')?.textContent !== text, cardBefore);
    await page.clock.runFor(100);
    const after = await seen();
    expect(after.distance).not.toBe(before.distance);
    expect(after.earth).toEqual(before.earth);
    expect(after.stamp).toBe(before.stamp);
    expect(after.value).toBe(before.value);
    expect(await page.$eval('#app', (a) => a.classList.contains('scrubbed'))).toBe(true);
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
    expect(await page.textContent('#detail-panel .stat-value')).not.toBe(tileBefore);

    // A series that now starts after the scrubbed instant: the instant moves to its first sample.
    const later = corrected.filter((p) => Date.parse(p.timestamp) >= Date.parse('2026-04-03T10:35:12Z'));
    await page.evaluate(
      ({ series, event }) => {
        window.__stub.setTrajectory('artemis-2', series);
        window.__stub.emit('trajectories:updated', event);
      },
      { series: later, event: stored(['artemis-2']) },
    );
    await page.waitForFunction(() => (document.getElementById('time-slider') as HTMLInputElement).value === '0');
    await page.clock.runFor(100);
    const clamped = await seen();
    expect(clamped.stamp).toBe('2026-04-03 10:35:12 UTC');
    expect(clamped.earth).toEqual(before.earth);
    expect(await page.$eval('#app', (a) => a.classList.contains('scrubbed'))).toBe(true);
  });

  test('announcements during a pass are asked again after it, never alongside; an empty answer keeps the samples', async () => {
    const page = await openWithCards();
    const before = (await askedKeys(page)).length;
    const figures = await cardFigures(page, 'artemis-2');
    await page.evaluate((events) => {
      // The host lost the flight's samples for a moment: it answers with none.
      window.__stub.setTrajectory('artemis-2', []);
      for (const event of events) window.__stub.emit('trajectories:updated', event);
    }, [stored(['jwst', 'artemis-2-moon', 'artemis-2']), stored(['artemis-2'])]);
    await page.waitForFunction((n) => window.__stub.trajectoryKeys().length === n, before + 4);
    // The second announcement came while the first answer was awaited.
    expect((await askedKeys(page)).slice(before)).toEqual(['artemis-2', 'artemis-2', 'artemis-2-moon', 'jwst']);
    expect(await mostInFlight(page)).toBe(1);
    expect(await cardFigures(page, 'artemis-2')).toBe(figures);
    await page.clock.runFor(100);
    expect(await canvasTexts(page)).toContain('Artemis II');
  });

  test('the selected mission is asked for again every two minutes, every thirty seconds while it has no samples', async () => {
    const page = await openWithCards({ host: defaultHostData({ failingKeys: ['lucy'] }) });
    expect(await trajectoryRequests(page, 'artemis-2')).toBe(1);
    await page.clock.runFor(119_000);
    expect(await trajectoryRequests(page, 'artemis-2')).toBe(1);
    await page.clock.runFor(1000);
    expect(await trajectoryRequests(page, 'artemis-2')).toBe(2);
    expect(await trajectoryRequests(page, 'artemis-2-moon')).toBe(2);

    // Asked for once at start-up, two minutes ago, and failed.
    await page.click('.mission-card[data-id="lucy"]');
    expect(await canvasTexts(page)).toContain('Trajectory data could not be loaded');
    const steps: Array<[number, number]> = [
      [1000, 2],
      [29_000, 2],
      [1000, 3],
      [30_000, 4],
    ];
    for (const [ms, expected] of steps) {
      await page.clock.runFor(ms);
      expect(await trajectoryRequests(page, 'lucy')).toBe(expected);
    }
    // Nothing else was asked for meanwhile.
    expect(await trajectoryRequests(page, 'artemis-2')).toBe(2);
  });
});

describe('detail panel', () => {
  test('Details slides the panel in; its back button and the browser back action close it', async () => {
    const page = await openWithCards();
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(false);
    await page.click('.card-details-btn');
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
    expect(await selectedIds(page)).toEqual(['artemis-2']);
    expect(await page.textContent('#detail-panel .detail-name')).toBe('Artemis II');
    const labels = await page.$$eval('#detail-panel .stat-label', (l) => l.map((x) => x.textContent));
    expect(labels).toEqual(['Distance (Earth)', 'Velocity', 'Decel', 'MET', 'Position', 'Signal delay']);
    expect(await page.getAttribute('#detail-panel .detail-link', 'target')).toBe('_blank');

    await page.click('#detail-back-btn');
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(false);

    await page.click('.card-details-btn');
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
    await page.goBack();
    await page.waitForFunction(() => !document.getElementById('detail-panel')!.classList.contains('visible'));
  });

  test('shows the timeline with effective states and countdowns', async () => {
    const page = await openWithCards();
    const items = await page.$$eval('#detail-panel .timeline-item', (els) =>
      els.map((e) => `${e.className.replace('timeline-item ', '')} ${e.querySelector('.timeline-icon')!.textContent} ${e.querySelector('.timeline-name')!.textContent}`),
    );
    expect(items.slice(0, 8)).toEqual([
      'milestone-completed ● Launch',
      'milestone-completed ● Booster Separation',
      'milestone-completed ● Core Stage MECO',
      'milestone-completed ● Translunar Injection',
      'milestone-completed ● ICPS Separation',
      // Its time (launch + 91800 s) has passed: completed, whatever the catalogue says.
      'milestone-completed ● Outbound Coast',
      'milestone-upcoming ○ Lunar Flyby (Closest Approach)T-3d 5h',
      'milestone-upcoming ○ Return Coast' + 'T-3d 7h',
    ]);
  });

  test('the crew list starts collapsed and collapses again at the five-second re-render', async () => {
    const page = await openWithCards();
    await page.click('.card-details-btn');
    expect(await hasClass(page, '#crew-list', 'collapsed')).toBe(true);
    expect(await page.locator('#crew-list .crew-card').count()).toBe(4);
    await page.click('.crew-toggle');
    expect(await hasClass(page, '#crew-list', 'collapsed')).toBe(false);
    expect(await hasClass(page, '.toggle-arrow', 'open')).toBe(true);
    await page.clock.runFor(5000);
    expect(await hasClass(page, '#crew-list', 'collapsed')).toBe(true);
    expect(await hasClass(page, '.toggle-arrow', 'open')).toBe(false);
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
  });

  test('the mission clocks tick every second', async () => {
    const page = await openWithCards();
    const clock = page.locator('.mission-card[data-id="artemis-2"] .card-met');
    expect(await clock.textContent()).toBe('T+1d 13:24:48');
    await page.clock.runFor(1000);
    expect(await clock.textContent()).toBe('T+1d 13:24:49');
    expect(await page.locator('.mission-card[data-id="parker-solar-probe"] .card-met').textContent()).toMatch(/^T\+\d+d \d\d:\d\d:\d\d$/);
  });
});

describe('controls', () => {
  test('F1 and the title toggle the about overlay; Close hides it', async () => {
    const page = await openWithCards();
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(true);
    await page.keyboard.press('F1');
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(false);
    expect(await page.isVisible('.desktop-keys')).toBe(true);
    expect(await page.isVisible('.mobile-keys')).toBe(false);
    await page.keyboard.press('F1');
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(true);
    await page.click('#app-title');
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(false);
    await page.click('#about-close');
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(true);
  });

  test('Escape closes the topmost first: the overlay over the detail panel, then the panel', async () => {
    const page = await openWithCards();
    await page.click('.card-details-btn');
    await page.keyboard.press('F1');
    await page.keyboard.press('Escape');
    expect(await hasClass(page, '#about-overlay', 'hidden')).toBe(true);
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
    await page.keyboard.press('Escape');
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(false);
  });

  test('Ctrl+W asks the host to close the window; Ctrl+Shift+W does not', async () => {
    const windowChunks = (): number => session.server.requests.filter((r) => /^\/assets\/window-[\w-]+\.js$/.test(r)).length;
    const appChunks = (): number => session.server.requests.filter((r) => /^\/assets\/app-[\w-]+\.js$/.test(r)).length;
    const page = await openWithCards();
    await page.waitForFunction(() => document.getElementById('about-version')!.textContent !== '');
    // The version's module came when the page started; the window module waits for its first use.
    expect(appChunks()).toBeGreaterThan(0);
    const before = windowChunks();
    await page.keyboard.press('Control+Shift+W');
    await page.keyboard.press('Control+w');
    await page.waitForFunction(() => window.__stub.closeRequests > 0);
    expect(windowChunks()).toBe(before + 1);
    // The window module is loaded by now; a second round trip lets any stray request land.
    await page.evaluate(() => new Promise((r) => queueMicrotask(() => r(null))));
    expect(await page.evaluate(() => window.__stub.closeRequests)).toBe(1);
  });

  test('a version the host will not give reads "dev"', async () => {
    const page = await openWithCards({ host: defaultHostData({ version: null }) });
    await page.waitForFunction(() => document.getElementById('about-version')!.textContent !== '');
    expect(await page.textContent('#about-version')).toBe('dev');
  });
});

describe('host events', () => {
  test('a DSN snapshot fills the drawer and the cards, and the drawer keeps its state', async () => {
    const page = await openWithCards();
    expect(await hasClass(page, '#dsn-title', 'dsn-no-data')).toBe(true);
    await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
    expect(await hasClass(page, '#dsn-title', 'dsn-no-data')).toBe(false);
    expect(await page.textContent('#dsn-timestamp')).toBe('11:59:45 UTC');
    expect(await hasClass(page, '#dsn-drawer', 'collapsed')).toBe(true);

    const artemis = page.locator('.mission-card[data-id="artemis-2"]');
    expect(await artemis.locator('.card-dsn').textContent()).toBe('DSN: Goldstone DSS24 +1 · 1.68s RTLT');
    expect(await artemis.locator('.card-metrics').count()).toBe(1);
    expect(await page.locator('.mission-card[data-id="voyager-1"] .card-dsn').textContent()).toBe(
      'DSN: Madrid DSS55 · 46h 20m RTLT',
    );

    await page.click('#dsn-toggle');
    expect(await hasClass(page, '#dsn-drawer', 'collapsed')).toBe(false);
    const heads = await page.$$eval('.dsn-station-header', (h) => h.map((x) => x.textContent));
    expect(heads).toEqual(['Goldstone3 active', 'Madrid3 active', 'Canberra']);
    expect(await page.textContent('.dsn-dish.active .dsn-dish-details')).toBe(
      'S · 2.0 Mbps · -120.5 dBm · 252K km · 1.68s RTLT',
    );

    await page.evaluate((s) => window.__stub.emit('dsn:update', { ...s, timestamp: '2026-04-03T12:00:07Z' }), loadDsnStatus());
    expect(await page.textContent('#dsn-timestamp')).toBe('12:00:07 UTC');
    expect(await hasClass(page, '#dsn-drawer', 'collapsed')).toBe(false);

    // The detail panel's contacts follow at its next rendering.
    await page.click('.card-details-btn');
    await page.clock.runFor(5000);
    const rows = await page.$$eval('#detail-panel .dsn-detail-row', (r) => r.map((x) => x.textContent));
    expect(rows).toEqual(['DSS24Goldstone1.68s', 'DSS54Madrid—']);
  });

  test('"missions:updated" reloads the catalogue and re-renders the list and details', async () => {
    const page = await openWithCards();
    const missions = loadCatalogue();
    const artemis = missions[0]!;
    artemis.milestones[6]!.date = '2026-04-06T18:05:00Z';
    missions[2]!.name = 'Voyager One';
    await page.evaluate((m) => {
      window.__stub.setMissions(m);
      window.__stub.emit('missions:updated', null);
    }, missions);
    await page.waitForFunction(() => document.querySelector('.mission-card[data-id="voyager-1"] .name')?.textContent === 'Voyager One');
    expect(await selectedIds(page)).toEqual(['artemis-2']);
    expect(await page.locator('.mission-card[data-id="artemis-2"] .milestone-countdown').textContent()).toBe('T-3d 6h');
    expect(await page.textContent('#detail-panel')).toContain('T-3d 6h');
    expect(await page.evaluate(() => window.__stub.calls.filter((c) => c.command === 'get_missions').length)).toBe(2);
  });
});

describe('canvas', () => {
  const framesOver = async (page: Page, ms: number): Promise<number> => {
    await page.evaluate(() => window.__canvas.reset());
    await page.clock.runFor(ms);
    return page.evaluate(() => window.__canvas.frames);
  };

  // Artemis II crossing 400,000 km of the plot in ten seconds around now.
  const racingArtemis = (): Record<string, unknown[]> => {
    const trajectories = defaultHostData().trajectories;
    const template = trajectories['artemis-2']![0] as Record<string, unknown>;
    const at = (ms: number, x: number): unknown => ({ ...template, timestamp: new Date(ms).toISOString(), x, y: 0, z: 0 });
    return { ...trajectories, 'artemis-2': [at(FIXED_NOW_MS - 1000, 0), at(FIXED_NOW_MS + 9000, 400000)] };
  };

  test('draws nothing while nothing on it changes, and once a second for the running clock', async () => {
    // Rendered in software: there time alone draws on the page's one frame a second.
    const page = await openWithCards({ host: defaultHostData({ rendering: 'software' }) });
    await page.click('.mission-card[data-id="voyager-1"]');
    // Scrubbed to a fixed instant a mission without a clock shows nothing that moves.
    await page.keyboard.press('[');
    await page.clock.runFor(500);
    expect(await framesOver(page, 3000)).toBe(0);

    // Live, the time stamp shows the present: it changes every second, as the MET line does.
    for (const id of ['voyager-1', 'artemis-2']) {
      await page.click(`.mission-card[data-id="${id}"]`);
      await page.clock.runFor(500);
      const frames = await framesOver(page, 3000);
      expect(frames, id).toBeGreaterThanOrEqual(2);
      expect(frames, id).toBeLessThanOrEqual(4);
    }
  });

  test('a moving marker redraws at most ten times a second, and a hidden page not at all', async () => {
    const page = await openWithCards({ host: defaultHostData({ trajectories: racingArtemis() }) });
    await page.clock.runFor(500);
    const moving = await framesOver(page, 3000);
    expect(moving).toBeGreaterThanOrEqual(20);
    expect(moving).toBeLessThanOrEqual(30);

    const setHidden = (hidden: boolean): Promise<void> =>
      page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    expect(await framesOver(page, 3000)).toBe(0);
    await setHidden(false);
    expect(await framesOver(page, 1000)).toBeGreaterThanOrEqual(5);
  });

  test('wheel zooms about the pointer, drag pans; double-click and Reset View restore the view', async () => {
    const page = await openWithCards({ deviceScaleFactor: 2 });
    type Spot = { x: number; y: number };
    // The Earth's and the Moon's discs (10 and 5 CSS pixels at every zoom), and the Earth label's font.
    const labels = async (): Promise<{ earth: Spot; moon: Spot; font: string }> => {
      await page.clock.runFor(100);
      return page.evaluate(() => {
        const at = (r: number): { x: number; y: number } => {
          const a = window.__canvas.arcs.find((x) => Math.abs(x.r - r * 2) < 1e-9)!;
          return { x: a.x, y: a.y };
        };
        return { earth: at(10), moon: at(5), font: window.__canvas.texts.find((t) => t.text === 'Earth')!.font };
      });
    };
    const span = (l: { earth: Spot; moon: Spot }): number => Math.hypot(l.moon.x - l.earth.x, l.moon.y - l.earth.y);
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    const home = await labels();

    // With the pointer on the Earth, it stays put while the scene grows; its label keeps its size.
    await page.mouse.move(box.x + home.earth.x / 2, box.y + home.earth.y / 2);
    await page.mouse.wheel(0, -100);
    const zoomedIn = await labels();
    expect(zoomedIn.earth.x).toBeCloseTo(home.earth.x, 0);
    expect(zoomedIn.earth.y).toBeCloseTo(home.earth.y, 0);
    expect(span(zoomedIn) / span(home)).toBeCloseTo(1.15, 3);
    expect(zoomedIn.font).toBe(home.font);

    // Two purely horizontal scrolls zoom out about the same point.
    await page.mouse.wheel(40, 0);
    await page.mouse.wheel(40, 0);
    const zoomedOut = await labels();
    expect(span(zoomedOut) / span(home)).toBeCloseTo(1 / 1.15, 3);
    expect(zoomedOut.earth.x).toBeCloseTo(home.earth.x, 0);

    // A drag of 10 x 5 CSS pixels moves the scene by 20 x 10 device pixels.
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 110, box.y + 105);
    await page.mouse.up();
    const panned = await labels();
    expect(panned.earth.x - zoomedOut.earth.x).toBeCloseTo(20, 3);
    expect(panned.earth.y - zoomedOut.earth.y).toBeCloseTo(10, 3);

    await page.dblclick('#trajectory-canvas', { position: { x: 300, y: 300 } });
    expect((await labels()).earth).toEqual(home.earth);

    await page.mouse.wheel(0, 100);
    expect((await labels()).earth).not.toEqual(home.earth);
    await page.click('#reset-view');
    expect((await labels()).earth).toEqual(home.earth);
  });

  test.each([
    [
      'a press, then a context menu elsewhere that takes the release',
      async (page: Page): Promise<void> => {
        await page.mouse.down();
        await page.evaluate(() =>
          document.getElementById('sidebar')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
        );
      },
    ],
    [
      'a press whose release went outside the window',
      async (page: Page, cdp: CDPSession, at: { x: number; y: number }): Promise<void> => {
        await page.mouse.down();
        // The page hears of no release; the next move it sees has no button held.
        await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x + 5, y: at.y + 5, button: 'none', buttons: 0 });
      },
    ],
    [
      'a press, then the window loses focus',
      async (page: Page): Promise<void> => {
        await page.mouse.down();
        await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      },
    ],
  ])('%s ends the drag: later moves leave the view alone', async (_case, interrupt) => {
    const page = await openWithCards();
    const earth = (): Promise<{ x: number; y: number }> => earthLabelAt(page);
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    const at = { x: box.x + 200, y: box.y + 200 };
    const home = await earth();
    const cdp = await page.context().newCDPSession(page);

    await page.mouse.move(at.x, at.y);
    await interrupt(page, cdp, at);
    // The driver still holds the button down, so these moves report it held.
    await page.mouse.move(at.x + 60, at.y + 40);
    await page.mouse.move(at.x - 30, at.y + 90);
    expect(await earth()).toEqual(home);
    expect(await page.$eval('#trajectory-canvas', (c) => (c as HTMLElement).style.cursor)).toBe('grab');
  });

  // On Linux the context menu event comes with the right button's press: the plot must not end its drag there.
  test.each(['left', 'right', 'middle'] as const)('a %s-button drag pans by the pointer\'s travel', async (button) => {
    const page = await openWithCards();
    const earth = (): Promise<{ x: number; y: number }> => earthLabelAt(page);
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    const home = await earth();
    const contextMenus: number = await page.evaluate(() => {
      (window as unknown as { menus: number }).menus = 0;
      window.addEventListener('contextmenu', (e) => {
        if (!e.defaultPrevented) (window as unknown as { menus: number }).menus += 1;
      });
      return 0;
    });
    await page.mouse.move(box.x + 200, box.y + 200);
    await page.mouse.down({ button });
    await page.mouse.move(box.x + 230, box.y + 220);
    await page.mouse.move(box.x + 250, box.y + 240);
    await page.mouse.up({ button });
    const moved = await earth();
    expect({ dx: moved.x - home.x, dy: moved.y - home.y }).toEqual({ dx: 50, dy: 40 });
    // No menu opened over the plot.
    expect(await page.evaluate(() => (window as unknown as { menus: number }).menus)).toBe(contextMenus);
    expect(await page.$eval('#trajectory-canvas', (c) => (c as HTMLElement).style.cursor)).toBe('grab');
  });

  test('a pinch zooms about the touches\' midpoint and one finger pans; the handle swipe closes the panel', async () => {
    const page = await openWithCards({ viewport: { width: 1280, height: 800 }, hasTouch: true });
    const cdp = await page.context().newCDPSession(page);
    // Points are [x, y, finger]; a touchEnd lists the fingers lifted.
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', points: Array<[number, number, number?]>): Promise<unknown> =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y, id], i) => ({ x, y, id: id ?? i })) });
    // The Earth's and the Moon's discs, 10 and 5 CSS pixels at every zoom.
    const labels = async (): Promise<Record<string, { x: number; y: number }>> => {
      await page.clock.runFor(100);
      return page.evaluate(() => {
        const at = (r: number): { x: number; y: number } => {
          const a = window.__canvas.arcs.find((x) => Math.abs(x.r - r) < 1e-9)!;
          return { x: a.x, y: a.y };
        };
        return { Earth: at(10), Moon: at(5) };
      });
    };
    const box = (await page.locator('#trajectory-canvas').boundingBox())!;
    const home = await labels();
    const earth = home['Earth']!;
    const span = (l: Record<string, { x: number; y: number }>): number => Math.hypot(l['Moon']!.x - l['Earth']!.x, l['Moon']!.y - l['Earth']!.y);

    // Two fingers centred on the Earth spread from 100 to 150 px apart.
    const cx = box.x + earth.x;
    const cy = box.y + earth.y;
    await touch('touchStart', [[cx - 50, cy], [cx + 50, cy]]);
    await touch('touchMove', [[cx - 75, cy], [cx + 75, cy]]);
    const pinched = await labels();
    expect(span(pinched) / span(home)).toBeCloseTo(1.5, 3);
    expect(pinched['Earth']!.x).toBeCloseTo(earth.x, 0);
    expect(pinched['Earth']!.y).toBeCloseTo(earth.y, 0);

    // Lifting one finger starts a drag from the other with the current pan.
    await touch('touchEnd', [[cx + 75, cy, 1]]);
    await touch('touchMove', [[cx - 55, cy + 10, 0]]);
    const dragged = await labels();
    expect(dragged['Earth']!.x - pinched['Earth']!.x).toBeCloseTo(20, 3);
    expect(dragged['Earth']!.y - pinched['Earth']!.y).toBeCloseTo(10, 3);
    expect(span(dragged) / span(home)).toBeCloseTo(1.5, 3);
    await touch('touchEnd', [[cx - 55, cy + 10, 0]]);

    // The detail panel's handle: a swipe of more than 40 px to the right closes it.
    await page.setViewportSize({ width: 600, height: 800 });
    await page.click('.card-details-btn');
    await settleTransitions(page);
    const handle = (await page.locator('#detail-handle').boundingBox())!;
    const hx = handle.x + handle.width / 2;
    const hy = handle.y + handle.height / 2;
    await touch('touchStart', [[hx, hy]]);
    await touch('touchMove', [[hx + 30, hy]]);
    await touch('touchEnd', [[hx + 30, hy]]);
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(true);
    await touch('touchStart', [[hx, hy]]);
    await touch('touchMove', [[hx + 45, hy]]);
    await touch('touchEnd', [[hx + 45, hy]]);
    expect(await hasClass(page, '#detail-panel', 'visible')).toBe(false);
  });

  test('device pixel ratio 2 doubles sizes: text fonts and offsets', async () => {
    // One sample, no time bar: the canvas writes the drawn instant itself.
    const series = defaultHostData().trajectories['artemis-2'] as TrajectoryPoint[];
    const one = series.filter((p) => Date.parse(p.timestamp) <= FIXED_NOW_MS).slice(-1);
    const page = await openWithCards({
      deviceScaleFactor: 2,
      host: defaultHostData({ trajectories: { ...defaultHostData().trajectories, 'artemis-2': one } }),
    });
    expect(await page.$eval('#time-bar', (b) => (b as HTMLElement).hidden)).toBe(true);
    const size = await page.$eval('#trajectory-canvas', (c) => {
      const canvas = c as HTMLCanvasElement;
      return { w: canvas.width, h: canvas.height, cw: canvas.clientWidth, ch: canvas.clientHeight };
    });
    expect(size.w).toBe(size.cw * 2);
    expect(size.h).toBe(size.ch * 2);
    const title = await page.evaluate(() => window.__canvas.texts.find((t) => t.text === 'Artemis II')!);
    expect(title).toMatchObject({ x: 40, y: 56 });
    expect(title.font).toMatch(/^bold 26px /);
    const stamp = await page.evaluate(() => window.__canvas.texts.find((t) => t.text.endsWith(' UTC'))!);
    // The present, not the time of the hourly sample before it (11:35:12).
    expect(stamp.text).toBe('2026-04-03 12:00:00 UTC');
    expect(stamp).toMatchObject({ x: size.w - 30, y: size.h - 30 });
  });
});

test('the fixed time is the one the page sees', async () => {
  const page = await openWithCards();
  expect(await page.evaluate(() => Date.now())).toBe(FIXED_NOW_MS);
});
