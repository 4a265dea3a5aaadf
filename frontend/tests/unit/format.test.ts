import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  escapeHtml,
  formatClock,
  formatCountdown,
  formatDataRate,
  formatDistance,
  formatDistancePrecise,
  formatDuration,
  formatElapsed,
  formatLightTime,
  formatSpeed,
  formatUtcInstant,
  groupThousands,
  statusColor,
  statusLabel,
  withAu,
} from '../../src/format';

const NOW_MS = Date.parse('2026-04-03T12:00:00Z');
const at = (offsetMs: number): string => new Date(NOW_MS + offsetMs).toISOString();
const DAY_MS = 86400_000;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW_MS, toFake: ['Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('number formats', () => {
  const cases: Array<[(n: number) => string, number, string]> = [
    [formatDistance, 1.496e8, '149.6M km'],
    [formatDistance, 384400, '384K km'],
    [formatDistance, 12.5, '13 km'],
    [formatDistance, 999999, '1000K km'],
    [formatDistance, -5e6, '-5.0M km'],
    [formatDistance, 2.5e10, '25.0B km'],
    [formatDistance, -1500, '-2K km'],
    [formatDistance, 999.5, '1000 km'],
    [formatDistancePrecise, 1.496e8, '149.60M km'],
    [formatDistancePrecise, -5e6, '-5.00M km'],
    [formatDistancePrecise, 2.5e10, '25.00B km'],
    [formatDistancePrecise, 384400, '384K km'],
    [formatDistancePrecise, 12.5, '13 km'],
    [formatSpeed, 17.123, '17.12 km/s'],
    [formatSpeed, 99.999, '100.00 km/s'],
    [formatSpeed, 100, '100 km/s'],
    [formatSpeed, 163.5, '164 km/s'],
    [formatDataRate, 1500, '1.5 kbps'],
    [formatDataRate, 2e6, '2.0 Mbps'],
    [formatDataRate, 999.6, '1000 bps'],
    [formatDataRate, 160, '160 bps'],
    [formatDuration, 2.5, '2.50s'],
    [formatDuration, 90, '1m 30s'],
    [formatDuration, 3725, '1h 02m'],
    [formatDuration, 2 * 86400, '48h 00m'],
    [formatDuration, 59.999, '60.00s'],
    [formatDuration, 125.9, '2m 05s'],
    [formatLightTime, 83645.2, '23h 14m 05s'],
    [formatLightTime, 2 * 86400 + 61, '48h 01m 01s'],
    [formatLightTime, 754.9, '12m 34s'],
    [formatLightTime, 60, '1m 00s'],
    [formatLightTime, 59.999, '60.00s'],
    [formatLightTime, 1.2822, '1.28s'],
    [formatLightTime, 0, '0.00s'],
    [formatUtcInstant, Date.parse('2026-04-06T23:02:01.999Z'), '2026-04-06 23:02:01 UTC'],
    [formatUtcInstant, NaN, '—'],
    [formatClock, 86399, '23:59:59'],
    [formatClock, 86400, '1d 00:00:00'],
    [formatClock, 0, '00:00:00'],
    [formatClock, 3 * 86400 + 3661, '3d 01:01:01'],
  ];
  test.each(cases.map(([fn, input, expected]) => [`${fn.name}(${input}) gives ${expected}`, fn, input, expected] as const))(
    '%s',
    (_name, fn, input, expected) => {
      expect(fn(input)).toBe(expected);
    },
  );

  test('ties round away from zero, on the value as stored', () => {
    expect(formatSpeed(0.125)).toBe('0.13 km/s');
    expect(formatDistance(-2.5)).toBe('-3 km');
    // 1.005 is stored just below 1.005.
    expect(formatSpeed(1.005)).toBe('1.00 km/s');
  });
});

describe('withAu', () => {
  test.each([
    ['under a tenth of an AU: km alone', 14.9e6, '14.9M km'],
    ['a tenth of an AU', 14959787.07, '15.0M km (0.10 AU)'],
    ['Mars-like', 2.244e8, '224.4M km (1.50 AU)'],
    ['past 100 AU: one decimal', 2.505e10, '25.1B km (167.4 AU)'],
  ])('%s', (_name, km, text) => {
    expect(withAu(formatDistance(km), km)).toBe(text);
  });
});

describe('groupThousands', () => {
  test.each([
    [0, '0'],
    [999, '999'],
    [1000, '1,000'],
    [500000, '500,000'],
    [20000000, '20,000,000'],
    [-1234567, '-1,234,567'],
    [0.5, '0.5'],
    [12345.25, '12,345.25'],
  ])('%d -> %s', (n, text) => {
    expect(groupThousands(n)).toBe(text);
  });
});

describe('formatElapsed', () => {
  test.each([
    ['a launch two days and one hour ahead', at(2 * DAY_MS + 3600_000), 'T-2d 01:00:00'],
    ['half a second ago', at(-500), 'T+00:00:00'],
    ['half a second ahead', at(500), 'T-00:00:01'],
    ['a day and a half ago', at(-1.5 * DAY_MS), 'T+1d 12:00:00'],
  ])('%s', (_name, date, expected) => {
    expect(formatElapsed(date)).toBe(expected);
  });

  test('reads any zone offset', () => {
    expect(formatElapsed('2026-04-03T13:00:00+01:00')).toBe('T+00:00:00');
    expect(formatElapsed('2026-04-03T11:59:59.999999999Z')).toBe('T+00:00:00');
  });
});

describe('formatCountdown', () => {
  const launch = at(-DAY_MS);
  test.each([
    ['30 s ahead', at(30_000), '0m'],
    ['3600 s ahead', at(3600_000), '1h 0m'],
    ['30 days 5 hours ahead', at(30 * DAY_MS + 5 * 3600_000), '30d 5h'],
    ['31 days ahead', at(31 * DAY_MS), '~1mo'],
    ['45 days ahead', at(45 * DAY_MS), '~2mo'],
    ['75 days ahead', at(75 * DAY_MS), '~3mo'],
    ['exactly now', at(0), null],
    ['in the past', at(-1), null],
    ['under a second ahead', at(999), null],
  ])('a date %s gives %s', (_name, date, expected) => {
    expect(formatCountdown(launch, null, date)).toBe(expected);
  });

  test('falls back to launch plus elapsed time, then to nothing', () => {
    expect(formatCountdown(launch, DAY_MS / 1000 + 7200, null)).toBe('2h 0m');
    expect(formatCountdown(launch, DAY_MS / 1000 + 7200, '')).toBe('2h 0m');
    expect(formatCountdown(launch, null, null)).toBeNull();
    expect(formatCountdown(launch, undefined, undefined)).toBeNull();
    // A date wins over the elapsed time.
    expect(formatCountdown(launch, 10, at(90 * 60_000))).toBe('1h 30m');
  });
});

describe('status vocabulary', () => {
  test.each([
    ['active', 'LIVE', 'var(--accent-green)'],
    ['cruise', 'EN ROUTE', 'var(--accent-blue)'],
    ['orbit', 'ORBITING', 'var(--accent-blue)'],
    ['extended', 'EXTENDED', 'var(--accent-amber)'],
    ['pre_launch', 'PRE-LAUNCH', 'var(--text-secondary)'],
    ['completed', 'COMPLETE', 'var(--text-dim)'],
    ['lost', 'LOST', 'var(--accent-red)'],
    ['weird', 'WEIRD', 'var(--text-secondary)'],
    ['toString', 'TOSTRING', 'var(--text-secondary)'],
  ])('%s reads %s in %s', (status, label, colour) => {
    expect(statusLabel(status)).toBe(label);
    expect(statusColor(status)).toBe(colour);
  });
});

describe('escapeHtml', () => {
  test.each([
    ["it's", 'it&#39;s'],
    ['a < b', 'a &lt; b'],
    ['R&D', 'R&amp;D'],
    ['&amp;', '&amp;amp;'],
    ['<script>alert("x")</script>', '&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;'],
    ['plain', 'plain'],
  ])('%s', (input, expected) => {
    expect(escapeHtml(input)).toBe(expected);
  });

  test('turns a missing value into empty text', () => {
    expect(escapeHtml(null)).toBe('');
    expect(escapeHtml(undefined)).toBe('');
  });
});
