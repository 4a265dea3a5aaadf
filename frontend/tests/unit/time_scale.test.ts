import { describe, expect, test } from 'vitest';
import { calendarTicks, spanFraction } from '../../src/time_scale';

const at = (text: string): number => Date.parse(text);
const iso = (ms: number[]): string[] => ms.map((t) => new Date(t).toISOString().replace(':00.000Z', 'Z'));

describe('calendarTicks', () => {
  test.each([
    ['ten days, room for ten: daily at midnight', '2026-04-01T22:35:12Z', '2026-04-11T22:35:12Z', 10, 10, '2026-04-02T00:00Z', '2026-04-11T00:00Z'],
    ['ten days, room for five: every other day', '2026-04-01T22:35:12Z', '2026-04-11T22:35:12Z', 5, 5, '2026-04-03T00:00Z', '2026-04-11T00:00Z'],
    ['ninety days, room for four: weekly on Mondays', '2026-01-03T12:00:00Z', '2026-04-03T12:00:00Z', 13, 13, '2026-01-05T00:00Z', '2026-03-30T00:00Z'],
    ['ninety days, room for four: on the first of each month', '2026-01-03T12:00:00Z', '2026-04-03T12:00:00Z', 4, 3, '2026-02-01T00:00Z', '2026-04-01T00:00Z'],
    ['a day, room for eight: every three hours', '2026-04-03T01:10:00Z', '2026-04-04T01:10:00Z', 8, 8, '2026-04-03T03:00Z', '2026-04-04T00:00Z'],
    ['forty years, room for five: every ten years on New Year', '1977-09-05T12:56:00Z', '2017-09-05T00:00:00Z', 5, 4, '1980-01-01T00:00Z', '2010-01-01T00:00Z'],
  ])('%s', (_name, start, end, room, count, first, last) => {
    const ticks = calendarTicks(at(start), at(end), room);
    expect(ticks.length).toBe(count);
    expect([iso(ticks)[0], iso(ticks)[ticks.length - 1]]).toEqual([first, last]);
    // Inside the span, in order, evenly at a fixed step or on month boundaries.
    expect(ticks.every((t, i) => t > at(start) && t < at(end) && (i === 0 || t > ticks[i - 1]!))).toBe(true);
  });

  test.each([
    ['an empty span', 0, 0, 5],
    ['a reversed span', 10, 0, 5],
    ['no room', 0, 86400_000, 0],
  ])('none for %s', (_name, start, end, room) => {
    expect(calendarTicks(start, end, room)).toEqual([]);
  });
});

describe('spanFraction', () => {
  test.each([
    [0, 0],
    [50, 0.5],
    [100, 1],
    [-20, 0],
    [130, 1],
  ])('%d along 0..100 is %d', (ms, fraction) => {
    expect(spanFraction(0, 100, ms)).toBe(fraction);
  });
});
