import { describe, expect, test } from 'vitest';
import { formatDateIn, formatInstantIn, formatTimeOfDayIn } from '../../src/clock_zone';

const AT = Date.parse('2026-04-06T17:45:00.816Z');
const NEW_YEAR = Date.parse('2026-01-01T02:00:00Z');

describe('clock times in a zone', () => {
  test.each([
    ['UTC', null, AT, '2026-04-06 17:45:00 UTC', '17:45:00 UTC', '2026-04-06'],
    ['summer time, named', 'America/New_York', AT, '2026-04-06 13:45:00 EDT', '13:45:00 EDT', '2026-04-06'],
    ['the day before in the zone', 'America/New_York', NEW_YEAR, '2025-12-31 21:00:00 EST', '21:00:00 EST', '2025-12-31'],
    ['the day after, a zone without a short name', 'Asia/Kolkata', Date.parse('2026-04-06T20:00:00Z'), '2026-04-07 01:30:00 GMT+5:30', '01:30:00 GMT+5:30', '2026-04-07'],
    ['midnight is 00, not 24', 'Europe/Berlin', Date.parse('2026-04-05T22:00:00Z'), '2026-04-06 00:00:00 GMT+2', '00:00:00 GMT+2', '2026-04-06'],
  ])('%s', (_name, zone, ms, instant, timeOfDay, date) => {
    expect([formatInstantIn(ms, zone), formatTimeOfDayIn(ms, zone), formatDateIn(ms, zone)]).toEqual([instant, timeOfDay, date]);
  });

  test('an instant that is not a number', () => {
    expect([formatInstantIn(NaN, null), formatTimeOfDayIn(NaN, 'Europe/Berlin'), formatDateIn(NaN, null)]).toEqual(['—', '', '—']);
  });
});
