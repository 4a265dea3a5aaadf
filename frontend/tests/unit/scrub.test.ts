import { describe, expect, test } from 'vitest';
import { parseTypedUtc } from '../../src/time';
import { clampToSpan, instantForSlider, playbackStart, playbackStep, sliderMax, sliderValueFor, stepInstant } from '../../src/scrub';

const HOUR = 3600_000;
// Five samples an hour apart, the last one 0.5 s late (the series' own spacing need not be even).
const times = [0, HOUR, 2 * HOUR, 3 * HOUR, 4 * HOUR + 500];

describe('stepInstant', () => {
  test.each([
    ['one step forward from a sample', HOUR, 1, 2 * HOUR],
    ['one step back from a sample', 2 * HOUR, -1, HOUR],
    ['forward from between two samples lands on the later one', 1.5 * HOUR, 1, 2 * HOUR],
    ['back from between two samples lands on the earlier one', 1.5 * HOUR, -1, HOUR],
    ['two back from between two samples', 1.5 * HOUR, -2, 0],
    ['ten forward stops at the last sample', HOUR, 10, 4 * HOUR + 500],
    ['ten back stops at the first sample', 3 * HOUR, -10, 0],
    ['from before the first sample, forward', -HOUR, 1, HOUR],
    ['from after the last sample, back', 9 * HOUR, -1, 3 * HOUR],
    ['from after the last sample, forward', 9 * HOUR, 1, 4 * HOUR + 500],
  ])('%s', (_name, from, steps, expected) => {
    expect(stepInstant(times, from, steps)).toBe(expected);
  });

  test('without samples stays where it is', () => {
    expect(stepInstant([], 123, 1)).toBe(123);
  });
});

describe('time bar values', () => {
  test('the bar spans whole seconds from the first sample to the last', () => {
    expect(sliderMax(times)).toBe(4 * 3600 + 1);
    expect(sliderMax([HOUR])).toBe(0);
    expect(sliderMax([])).toBe(0);
  });

  test('values and instants map both ways within the span', () => {
    expect(sliderValueFor(times, 2 * HOUR)).toBe(7200);
    expect(sliderValueFor(times, -HOUR)).toBe(0);
    expect(sliderValueFor(times, 99 * HOUR)).toBe(4 * 3600 + 1);
    expect(instantForSlider(times, 7200)).toBe(2 * HOUR);
    expect(instantForSlider(times, 4 * 3600 + 1)).toBe(4 * HOUR + 500);
    expect(instantForSlider(times, -5)).toBe(0);
    expect(instantForSlider([], 5)).toBeNaN();
  });

  test('clamps an instant to the span', () => {
    expect(clampToSpan(times, -1)).toBe(0);
    expect(clampToSpan(times, HOUR + 1)).toBe(HOUR + 1);
    expect(clampToSpan(times, 5 * HOUR)).toBe(4 * HOUR + 500);
    expect(clampToSpan([], 7)).toBe(7);
  });
});

describe('playback', () => {
  test.each([
    ['one second at 3,600× is an hour', 0, 1000, 3600, HOUR, false],
    ['at 1× a second is a second', HOUR, 1000, 1, HOUR + 1000, false],
    ['it stops at the last sample', 3 * HOUR, 2000, 3600, 4 * HOUR + 500, true],
    ['a clock that went back does not rewind', 2 * HOUR, -500, 60, 2 * HOUR, false],
  ])('%s', (_name, from, elapsed, rate, atMs, ended) => {
    expect(playbackStep(times, from, elapsed, rate)).toEqual({ atMs, ended });
  });

  test.each([
    ['from the drawn instant', 1.5 * HOUR, 1.5 * HOUR],
    ['from the first sample when at the end', 4 * HOUR + 500, 0],
    ['from the first sample when past the end (live after the data)', 9 * HOUR, 0],
    ['from the first sample when before it', -HOUR, 0],
  ])('starts %s', (_name, drawn, start) => {
    expect(playbackStart(times, drawn)).toBe(start);
  });
});

describe('parseTypedUtc', () => {
  test.each([
    ['2026-04-06 17:45:30', '2026-04-06T17:45:30Z'],
    ['2026-04-06T17:45', '2026-04-06T17:45:00Z'],
    ['2026-04-06', '2026-04-06T00:00:00Z'],
    [' 2026-04-06 17:45 UTC ', '2026-04-06T17:45:00Z'],
    ['2026-04-06 17:45Z', '2026-04-06T17:45:00Z'],
  ])('%s is %s', (typed, expected) => {
    expect(parseTypedUtc(typed)).toBe(Date.parse(expected));
  });

  test.each(['', 'tomorrow', '2026-02-30', '2026-04-06 24:00', '2026-04-06 17:60', '06/04/2026', '2026-04-06 17:45+02:00'])(
    '%j is not a date',
    (typed) => {
      expect(parseTypedUtc(typed)).toBeNaN();
    },
  );
});
