// One-way light time at an instant: Earth-centred series from the sample
// distance, Sun-centred ones from the Earth's heliocentric position.

import { describe, expect, test } from 'vitest';
import { AU_KM, earthHeliocentricKm, loadEphemeris } from '../../src/planets';
import {
  lightTimeSeconds,
  measuredOneWaySeconds,
  oneWayLightTimeAt,
  seriesCentre,
  signalDelayText,
  SPEED_OF_LIGHT_KM_S,
} from '../../src/light_time';
import type { TrajectoryPoint } from '../../src/records';
import { sampleTimes } from '../../src/scene';
import { missionRecord, sampleRecord } from '../support/records';

// The page loads the ephemeris on its own after start-up; here, before any test.
await loadEphemeris();

const T0 = '2026-04-03T00:00:00Z';
const T1 = '2026-04-04T00:00:00Z';
const MID_MS = Date.parse('2026-04-03T12:00:00Z');

const lunar = missionRecord({ mission_type: 'crewed_lunar' });
const lagrange = missionRecord({ mission_type: 'lagrange', reference_frame: 'earth_centered' });
const interstellar = missionRecord({ mission_type: 'interstellar', reference_frame: 'sun_centered' });

/** A heliocentric point at a distance in AU, on the Sun-Earth line beyond the Earth at an instant. */
function beyondEarth(ms: number, distanceAu: number): [number, number, number] {
  const e = earthHeliocentricKm(ms);
  const r = Math.hypot(...e);
  return e.map((v) => (v / r) * distanceAu * AU_KM) as [number, number, number];
}

describe('oneWayLightTimeAt', () => {
  const voyagerStart = beyondEarth(Date.parse(T0), 167);
  const voyagerEnd = beyondEarth(Date.parse(T1), 167);
  const cases: Array<[string, typeof lunar, TrajectoryPoint[], number, number, number]> = [
    // name, mission, samples, instant, expected seconds, tolerance in seconds
    ['the Moon, 384,400 km from the Earth', lunar, [sampleRecord(T0, 384400, 0, 0), sampleRecord(T1, 0, 384400, 0)], Date.parse(T0), 1.2822, 0.0001],
    ['an L2 point 1.5 million km out', lagrange, [sampleRecord(T0, 0, 1.2e6, 9e5), sampleRecord(T1, 0, 1.2e6, 9e5)], MID_MS, 5.0035, 0.0001],
    // Collinear with the Sun and the Earth: 167 AU from the Sun is 167 AU less the Earth's distance from it.
    [
      'a Voyager-like craft 167 AU from the Sun',
      interstellar,
      [sampleRecord(T0, ...voyagerStart), sampleRecord(T1, ...voyagerEnd)],
      Date.parse(T0),
      ((167 - Math.hypot(...earthHeliocentricKm(Date.parse(T0))) / AU_KM) * AU_KM) / SPEED_OF_LIGHT_KM_S,
      0.001,
    ],
  ];
  test.each(cases)('%s', (_name, mission, points, at, expected, tolerance) => {
    const seconds = oneWayLightTimeAt(mission, points, sampleTimes(points), at);
    expect(seconds).not.toBeNull();
    expect(Math.abs(seconds! - expected)).toBeLessThan(tolerance);
  });

  test('a Voyager-like delay reads in hours, minutes and seconds', () => {
    const points = [sampleRecord(T0, ...voyagerStart), sampleRecord(T1, ...voyagerEnd)];
    const seconds = oneWayLightTimeAt(interstellar, points, sampleTimes(points), Date.parse(T0))!;
    expect(signalDelayText(seconds, null)).toMatch(/^Signal delay 23h 0\dm \d\ds$/);
  });

  test('interpolates the position at the instant between two samples', () => {
    const points = [sampleRecord(T0, 300000, 0, 0), sampleRecord(T1, 500000, 0, 0)];
    expect(oneWayLightTimeAt(lunar, points, sampleTimes(points), MID_MS)).toBeCloseTo(400000 / SPEED_OF_LIGHT_KM_S, 9);
  });

  test('a spacecraft at the Earth\'s own heliocentric position is no light time away', () => {
    const here = earthHeliocentricKm(MID_MS);
    const points = [sampleRecord(T0, ...here), sampleRecord(T1, ...here)];
    // The Earth moves 2.6 million km a day; only the instant of the position counts.
    expect(oneWayLightTimeAt(interstellar, points, sampleTimes(points), MID_MS)).toBeCloseTo(0, 9);
  });

  test.each([
    ['before the first sample', Date.parse('2026-04-02T23:59:59Z')],
    ['after the last sample', Date.parse('2026-04-04T00:00:01Z')],
    ['at an unknown instant', NaN],
  ])('knows nothing %s', (_name, at) => {
    const points = [sampleRecord(T0, 384400, 0, 0), sampleRecord(T1, 384400, 0, 0)];
    expect(oneWayLightTimeAt(lunar, points, sampleTimes(points), at)).toBeNull();
  });

  test('knows nothing without samples', () => {
    expect(oneWayLightTimeAt(lunar, [], [], MID_MS)).toBeNull();
  });
});

describe('series centre and measured delay', () => {
  test.each([
    ['crewed_lunar', 'earth'],
    ['lagrange', 'earth'],
    ['interstellar', 'sun'],
    ['planetary_orbit', 'sun'],
    ['flyby', 'sun'],
    ['heliocentric', 'sun'],
    ['kuiper_belt', 'sun'],
  ])('a %s mission is drawn about the %s', (type, centre) => {
    expect(seriesCentre(missionRecord({ mission_type: type }))).toBe(centre);
  });

  test('light time is distance over the speed of light', () => {
    expect(lightTimeSeconds(SPEED_OF_LIGHT_KM_S)).toBe(1);
    expect(lightTimeSeconds(AU_KM)).toBeCloseTo(499.004784, 6);
  });

  test('the measured figure is half the first reported round trip', () => {
    const c = (rtltSeconds: number | null) => ({ dish: 'DSS24', station: 'Goldstone', rtltSeconds });
    expect(measuredOneWaySeconds([])).toBeNull();
    expect(measuredOneWaySeconds([c(null), c(0)])).toBeNull();
    expect(measuredOneWaySeconds([c(null), c(2.56), c(3)])).toBe(1.28);
  });

  test('the overlay line shows the measured figure beside the computed one', () => {
    expect(signalDelayText(83645.2, null)).toBe('Signal delay 23h 14m 05s');
    expect(signalDelayText(1.2822, 1.28)).toBe('Signal delay 1.28s · measured 1.28s');
  });
});
