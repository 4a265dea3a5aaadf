// The page for keyboard and screen reader users, and for fingers: axe-core's
// WCAG A and AA rules in each state at desktop and phone size, every control
// reachable and never under another element, dialogs that take and give back
// focus, the history left as it was, and the words that stand for the plot.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { ARTIFACTS_DIR, FIXED_NOW_MS, loadCatalogue, loadDsnStatus } from '../support/fixtures';
import { settleTransitions, waitForCards } from '../support/harness';
import { usePageSession } from '../support/page_session';
import { failingSource, healthyStatus } from '../support/status';

const session = usePageSession();
const catalogue = loadCatalogue();

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];

const DESKTOP = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

async function open(viewport: { width: number; height: number }): Promise<Page> {
  const phone = viewport.width <= 768;
  const page = await session.open({ viewport, deviceScaleFactor: phone ? 2 : 1, hasTouch: phone });
  await waitForCards(page, catalogue.length);
  return page;
}

interface AxeRun {
  done: boolean;
  violations: string[];
}

/**
 * axe-core's violations of the WCAG A and AA rules, one line per rule with
 * the elements at fault. axe waits on timers, and the page's clock is
 * paused: it is moved on in small steps until the run ends.
 */
async function axeViolations(page: Page): Promise<string[]> {
  await settleTransitions(page);
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  await page.evaluate((tags) => {
    interface AxeResults {
      violations: Array<{ id: string; nodes: Array<{ target: string[]; failureSummary?: string }> }>;
    }
    const w = window as unknown as { axe: { run: (ctx: Document, options: object) => Promise<AxeResults> }; axeRun: AxeRun };
    w.axeRun = { done: false, violations: [] };
    void w.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }).then(
      (results) => {
        w.axeRun = {
          done: true,
          violations: results.violations.map(
            (v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.failureSummary ?? ''})`).join('; ')}`,
          ),
        };
      },
      (err: unknown) => {
        w.axeRun = { done: true, violations: [`axe failed: ${String(err)}`] };
      },
    );
  }, WCAG_TAGS);
  for (let step = 0; step < 2000; step++) {
    const run = await page.evaluate(() => (window as unknown as { axeRun: AxeRun }).axeRun);
    if (run.done) return run.violations;
    await page.clock.runFor(5);
  }
  throw new Error('axe-core did not finish');
}

interface ControlCheck {
  control: string;
  /** What lies at the control's centre, when it is not the control. */
  covered: string | null;
  width: number;
  height: number;
}

/**
 * Every control that can take focus now (Tab stops and the list's arrow
 * stops alike), scrolled into view as focus would scroll it: what lies at
 * its centre, and its size in CSS pixels.
 */
function checkControls(page: Page): Promise<ControlCheck[]> {
  return page.evaluate(() => {
    const name = (el: Element): string =>
      el.id ? `#${el.id}` : `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}${el.closest('[data-id]') ? `[${(el.closest('[data-id]') as HTMLElement).dataset['id']}]` : ''}`;
    const controls = [...document.querySelectorAll<HTMLElement>('a[href], button, input, select, textarea, [tabindex]')].filter(
      (el) => !el.closest('[inert]') && !(el as HTMLButtonElement).disabled && el.checkVisibility(),
    );
    return controls.map((el) => {
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return {
        control: name(el),
        covered: hit && (hit === el || el.contains(hit)) ? null : hit ? name(hit) : 'nothing (off screen)',
        width: Math.round(r.width * 10) / 10,
        height: Math.round(r.height * 10) / 10,
      };
    });
  });
}

async function receiveDsn(page: Page): Promise<void> {
  await page.evaluate((s) => window.__stub.emit('dsn:update', s), loadDsnStatus());
}

/** The page's states, each reached from a fresh load; the shot is kept in test-results/. */
const STATES: Array<[string, (page: Page) => Promise<void>]> = [
  ['first load', async () => {}],
  [
    'another mission selected',
    async (page) => {
      await page.click(`.mission-card[data-id="${catalogue[2]!.id}"]`);
    },
  ],
  [
    'details open',
    async (page) => {
      await page.click('.card-details-btn');
    },
  ],
  [
    'about open over the details',
    async (page) => {
      await page.click('.card-details-btn');
      await page.keyboard.press('F1');
    },
  ],
  [
    'DSN drawer open',
    async (page) => {
      await receiveDsn(page);
      await page.click('#dsn-toggle');
    },
  ],
  [
    'scrubbed',
    async (page) => {
      await page.focus('#time-slider');
      await page.keyboard.press('Shift+ArrowLeft');
    },
  ],
];

describe.each([
  ['desktop', DESKTOP, 24],
  ['phone', PHONE, 44],
])('%s', (form, viewport, minTargetPx) => {
  test.each(STATES)('%s: no WCAG A or AA violation; every control uncovered and big enough', async (state, reach) => {
    const page = await open(viewport);
    await reach(page);
    // The shot as the user sees the state: the next frame drawn, before any check scrolls anything.
    await page.clock.runFor(100);
    await settleTransitions(page);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, `a11y-${form}-${state.replaceAll(' ', '-')}.png`) });
    expect(await axeViolations(page)).toEqual([]);
    const controls = await checkControls(page);
    expect(controls.length).toBeGreaterThan(0);
    expect(controls.filter((c) => c.covered !== null)).toEqual([]);
    expect(controls.filter((c) => c.width < minTargetPx || c.height < minTargetPx)).toEqual([]);
  });
});

/** What has focus: its id, or its class and the mission of its card. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    if (el.id) return `#${el.id}`;
    const card = el.closest<HTMLElement>('[data-id]');
    return `.${el.classList[el.classList.length - 1]}${card ? `[${card.dataset['id']}]` : ''}`;
  });
}

/** Presses a key until focus reaches the target; fails after a dozen presses. */
async function pressUntil(page: Page, key: string, target: string): Promise<void> {
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press(key);
    if ((await focused(page)) === target) return;
  }
  throw new Error(`${key} never reached ${target}; focus is on ${await focused(page)}`);
}

const isVisible = (page: Page, selector: string, cls: string): Promise<boolean> =>
  page.$eval(selector, (el, c) => el.classList.contains(c), cls);

describe('keyboard alone', () => {
  const [first, second, third] = catalogue as [(typeof catalogue)[0], (typeof catalogue)[0], (typeof catalogue)[0]];

  test('chooses a third mission: Tab into the list, arrows, Home and End move, Enter and Space select', async () => {
    const page = await open(DESKTOP);
    const selectedId = await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id']!);
    // The list is one Tab stop, on the selected mission.
    await pressUntil(page, 'Tab', `.card-select[${selectedId}]`);
    await page.keyboard.press('Home');
    expect(await focused(page)).toBe(`.card-select[${first.id}]`);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await focused(page)).toBe(`.card-select[${third.id}]`);
    await page.keyboard.press('Enter');

    expect(await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id'])).toBe(third.id);
    expect(await page.$$eval('[aria-current="true"]', (els) => els.map((e) => e.closest<HTMLElement>('[data-id]')!.dataset['id']))).toEqual([third.id]);
    // The list was rendered anew; the keyboard is still on the chosen card.
    expect(await focused(page)).toBe(`.card-select[${third.id}]`);
    expect(await page.textContent('#announcer')).toBe(`${third.name} selected`);
    expect(await page.textContent('#trajectory-description')).toContain(`Trajectory of ${third.name} around the`);

    await page.keyboard.press('ArrowUp');
    expect(await focused(page)).toBe(`.card-select[${second.id}]`);
    await page.keyboard.press('End');
    const last = catalogue[catalogue.length - 1]!;
    expect(await focused(page)).toBe(`.card-select[${last.id}]`);
    await page.keyboard.press('Space');
    expect(await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id'])).toBe(last.id);
    expect(await page.textContent('#announcer')).toBe(`${last.name} selected`);

    // Tab leaves the list for the chosen card's Details button, Shift+Tab comes back to the card.
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe(`.card-details-btn[${last.id}]`);
    await page.keyboard.press('Shift+Tab');
    expect(await focused(page)).toBe(`.card-select[${last.id}]`);
  });

  test('opens the details, which take focus, and closes them back to the Details button', async () => {
    const page = await open(DESKTOP);
    const selectedId = await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id']!);
    await pressUntil(page, 'Tab', `.card-details-btn[${selectedId}]`);
    await page.keyboard.press('Enter');
    expect(await isVisible(page, '#detail-panel', 'visible')).toBe(true);
    expect(await focused(page)).toBe('#detail-back-btn');
    expect(await page.getAttribute('#detail-back-btn', 'aria-label')).toBe('Close details');
    // The panel lies over the sidebar: nothing there takes focus meanwhile.
    expect(await page.$eval('#sidebar', (s) => (s as HTMLElement).inert)).toBe(true);

    await page.keyboard.press('Enter');
    expect(await isVisible(page, '#detail-panel', 'visible')).toBe(false);
    expect(await focused(page)).toBe(`.card-details-btn[${selectedId}]`);

    // And by Escape.
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('#detail-back-btn');
    await page.keyboard.press('Escape');
    expect(await isVisible(page, '#detail-panel', 'visible')).toBe(false);
    expect(await focused(page)).toBe(`.card-details-btn[${selectedId}]`);
  });

  test('about is a modal dialog over the details: focus moves in, Escape closes it first and focus returns', async () => {
    const page = await open(DESKTOP);
    await page.focus('.card-details-btn');
    await page.keyboard.press('Enter');
    await pressUntil(page, 'Shift+Tab', '#app-title');
    await page.keyboard.press('Enter');

    const dialog = await page.$eval('[role="dialog"]', (d) => ({
      modal: d.getAttribute('aria-modal'),
      name: document.getElementById(d.getAttribute('aria-labelledby') ?? '')?.textContent,
      visible: (d as HTMLElement).checkVisibility(),
    }));
    expect(dialog).toEqual({ modal: 'true', name: 'Orbelin', visible: true });
    expect(await focused(page)).toBe('#about-close');
    // Tab stays in the dialog: nothing behind it takes focus.
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.getElementById('app')!.contains(document.activeElement))).toBe(false);
    }

    await page.keyboard.press('Escape');
    expect(await isVisible(page, '#about-overlay', 'hidden')).toBe(true);
    expect(await isVisible(page, '#detail-panel', 'visible')).toBe(true);
    expect(await focused(page)).toBe('#app-title');
    await page.keyboard.press('Escape');
    expect(await isVisible(page, '#detail-panel', 'visible')).toBe(false);
  });

  test('reaches Live while the details are open; the time bar and its stamp end left of the panel', async () => {
    for (const width of [1440, 1024, 800]) {
      const page = await open({ width, height: 900 });
      await page.focus('#time-slider');
      await page.keyboard.press('Shift+ArrowLeft');
      expect(await page.getAttribute('#time-live', 'aria-pressed')).toBe('false');
      await page.focus('.card-details-btn');
      await page.keyboard.press('Enter');
      await settleTransitions(page);
      await pressUntil(page, 'Shift+Tab', '#time-live');

      const layout = await page.evaluate(() => {
        const live = document.getElementById('time-live')!.getBoundingClientRect();
        const hit = document.elementFromPoint(live.left + live.width / 2, live.top + live.height / 2);
        return {
          liveUncovered: hit?.id === 'time-live',
          barRight: document.getElementById('time-bar')!.getBoundingClientRect().right,
          panelLeft: document.getElementById('detail-panel')!.getBoundingClientRect().left,
        };
      });
      expect(layout.liveUncovered, `at ${width} px`).toBe(true);
      expect(layout.barRight, `at ${width} px`).toBeLessThanOrEqual(layout.panelLeft);
      await page.clock.runFor(100);
      const stampRight = await page.$eval('#time-stamp', (s) => s.getBoundingClientRect().right);
      expect(stampRight, `at ${width} px`).toBeLessThanOrEqual(layout.panelLeft);

      await page.keyboard.press('Enter');
      expect(await page.getAttribute('#time-live', 'aria-pressed')).toBe('true');
      await page.close();
    }
  });
});

describe('history', () => {
  const closers: Array<[string, (page: Page) => Promise<void>]> = [
    ['the ← button', (page) => page.click('#detail-back-btn')],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['the browser\'s Back', (page) => page.evaluate(() => history.back())],
  ];

  test.each(closers)('opening the details adds one entry; closing by %s leaves the history as before', async (_closer, close) => {
    const page = await open(DESKTOP);
    const before = await page.evaluate(() => ({ length: history.length, state: history.state as unknown }));
    for (let round = 0; round < 2; round++) {
      await page.click('.card-details-btn');
      expect(await page.evaluate(() => history.length)).toBe(before.length + 1);
      await close(page);
      await page.waitForFunction(() => history.state === null);
      expect(await isVisible(page, '#detail-panel', 'visible')).toBe(false);
    }
    // Back at the entry the page had before: one Back from here leaves the page's first entry.
    const after = await page.evaluate(() => ({ length: history.length, state: history.state as unknown }));
    expect(after.state).toEqual(before.state);
    expect(after.length).toBeLessThanOrEqual(before.length + 1);
  });
});

describe('words for what is shown', () => {
  test('the plot is an image described by text that follows the selection and the scrubbed instant, not the clock', async () => {
    const page = await open(DESKTOP);
    const canvas = await page.$eval('#trajectory-canvas', (c) => ({
      role: c.getAttribute('role'),
      name: c.getAttribute('aria-label'),
      description: document.getElementById(c.getAttribute('aria-describedby') ?? '')?.textContent,
    }));
    const selectedId = await page.$eval('.mission-card.selected', (c) => (c as HTMLElement).dataset['id']);
    const selected = catalogue.find((m) => m.id === selectedId)!;
    expect(canvas.role).toBe('img');
    expect(canvas.name).toBe('Trajectory plot');
    expect(canvas.description).toMatch(new RegExp(`^Trajectory of ${selected.name} around the (Earth|Sun), now\\. The spacecraft is .+ from the (Earth|Sun) at .+ km/s\\.`));

    const writes = await page.evaluate(() => {
      const w = { count: 0 };
      new MutationObserver(() => (w.count += 1)).observe(document.getElementById('trajectory-description')!, {
        childList: true,
        characterData: true,
        subtree: true,
      });
      (window as unknown as { writes: typeof w }).writes = w;
      return w.count;
    });
    await page.clock.runFor(5000);
    expect(await page.evaluate(() => (window as unknown as { writes: { count: number } }).writes.count)).toBe(writes);

    await page.focus('#time-slider');
    await page.keyboard.press('Home');
    expect(await page.textContent('#trajectory-description')).toMatch(/, at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\. /);
    await page.keyboard.press('l');
    expect(await page.textContent('#trajectory-description')).toContain(', now. ');
  });

  test('the live region says a new selection and going offline and back, and nothing as the clocks tick', async () => {
    const page = await open(DESKTOP);
    const changes = await page.evaluate(() => {
      const seen: string[] = [];
      new MutationObserver(() => seen.push(document.getElementById('announcer')!.textContent ?? '')).observe(
        document.getElementById('announcer')!,
        { childList: true, characterData: true, subtree: true },
      );
      (window as unknown as { seen: string[] }).seen = seen;
      return seen.length;
    });
    const announced = (): Promise<string[]> => page.evaluate(() => (window as unknown as { seen: string[] }).seen);
    expect(changes).toBe(0);
    await page.clock.runFor(3000);
    expect(await announced()).toEqual([]);

    await page.click(`.mission-card[data-id="${catalogue[1]!.id}"]`);
    expect(await announced()).toEqual([`${catalogue[1]!.name} selected`]);

    const failing = healthyStatus(FIXED_NOW_MS, {
      dsn: failingSource(FIXED_NOW_MS, 15, { succeededAgoMs: 60_000, failedAgoMs: 5000, error: 'timed out', retryInMs: 10_000 }),
    });
    await page.evaluate((s) => window.__stub.emit('status:updated', s), failing);
    await page.evaluate((s) => window.__stub.emit('status:updated', s), healthyStatus(FIXED_NOW_MS));
    const said = await announced();
    expect(said.slice(1)).toEqual([expect.stringMatching(/^Offline\b/), 'Back online']);
    expect(await page.getAttribute('.live-badge', 'aria-live')).toBe('off');
  });
});

describe('phone', () => {
  test('the marker never lies under the controls, the DSN head is in view, the sheet keeps its padding', async () => {
    const page = await open(PHONE);
    const layout = await page.evaluate(() => {
      const r = (sel: string): DOMRect => document.querySelector(sel)!.getBoundingClientRect();
      return {
        canvasBottom: r('#trajectory-canvas').bottom,
        barTop: Math.min(...['#time-slider', '#time-play', '#time-rate', '#time-jump', '#time-live'].map((s) => r(s).top)),
        resetTop: r('#reset-view').top,
        dsnHead: r('#dsn-toggle'),
        viewportHeight: window.innerHeight,
      };
    });
    // The controls sit below the canvas, not on it: whatever is drawn is clear of them.
    expect(layout.canvasBottom).toBeLessThanOrEqual(layout.barTop);
    expect(layout.canvasBottom).toBeLessThanOrEqual(layout.resetTop);
    // The DSN head is on screen without scrolling past the cards.
    expect(layout.dsnHead.top).toBeGreaterThanOrEqual(0);
    expect(layout.dsnHead.bottom).toBeLessThanOrEqual(layout.viewportHeight);

    await page.click('.card-details-btn');
    await settleTransitions(page);
    const sheet = await page.$eval('#detail-panel', (p) => {
      const style = getComputedStyle(p);
      return { left: parseFloat(style.paddingLeft), right: parseFloat(style.paddingRight) };
    });
    expect(sheet).toEqual({ left: 16, right: 16 });
  });
});
