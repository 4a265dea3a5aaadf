// The ephemeris against Horizons' own vectors: Earth about the Sun in the
// ecliptic of J2000 (one day, hourly), and the Sun-Earth L2 point about the
// Sun over four years; the other bodies against figures they must keep.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, test, vi } from 'vitest';
import {
  AU_KM,
  destinationPlanet,
  earthHeliocentricKm,
  loadEphemeris,
  moonGeocentricKm,
  orbitPath,
  PLANETS,
  planetHeliocentricKm,
  PlanetClock,
  sunGeocentricKm,
} from '../../src/planets';
import { missionRecord } from '../support/records';
import { FRONTEND_DIR } from '../support/fixtures';

// The page loads the ephemeris on its own after start-up; here, before any test.
await loadEphemeris();

// The ephemeris is documented to within an arc-minute (0.0003 AU at 1 AU);
// against the Earth capture it is within about 520 km.
const EARTH_TOLERANCE_AU = 0.00001;
// The L2 point is scaled back to the Earth by a formula good to a few
// thousand km (22,000 km at worst over the four years).
const L2_TOLERANCE_AU = 0.0003;
const TOLERANCE_AU = 0.0003;

const HORIZONS_DIR = path.resolve(FRONTEND_DIR, '../testdata/horizons');

interface Row {
  tdb: string;
  utcMs: number;
  km: [number, number, number];
}

/** The labelled rows of a Horizons vector table: TDB date, then X, Y, Z in km. */
function readRows(file: string): Row[] {
  const text = readFileSync(path.join(HORIZONS_DIR, file), 'utf8');
  const rows: Row[] = [];
  const re = /A\.D\. (\d{4})-(\w{3})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.\d+ TDB\s*\r?\n\s*X =\s*(\S+) Y =\s*(\S+) Z =\s*(\S+)/g;
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  for (const m of text.matchAll(re)) {
    const tdbMs = Date.UTC(+m[1]!, months.indexOf(m[2]!), +m[3]!, +m[4]!, +m[5]!, +m[6]!);
    rows.push({ tdb: `${m[1]}-${m[2]}-${m[3]}`, utcMs: tdbMs - 69184, km: [+m[7]!, +m[8]!, +m[9]!] });
  }
  return rows;
}

const auBetween = (a: readonly number[], b: readonly number[]): number =>
  Math.hypot(a[0]! - b[0]!, a[1]! - b[1]!, a[2]! - b[2]!) / AU_KM;

describe('earthHeliocentricKm', () => {
  test('matches Horizons vectors of the Earth about the Sun (ecliptic of J2000)', () => {
    const rows = readRows('earth_helio_1h_vec3_labels.txt');
    expect(rows).toHaveLength(25);
    for (const row of [rows[0]!, rows[12]!, rows[24]!]) {
      expect(auBetween(earthHeliocentricKm(row.utcMs), row.km)).toBeLessThan(EARTH_TOLERANCE_AU);
    }
  });

  test('matches the Sun-Earth L2 point over four years, scaled back to the Earth', () => {
    // L2 lies on the Sun-Earth line, farther out by the Hill radius factor
    // (mu / 3)^(1/3) with mu the Earth-Moon share of the Sun's mass; that
    // scaling is good to a few thousand km. The table is equatorial (ICRF).
    const gamma = Math.cbrt(3.0404e-6 / 3);
    const eps = ((84381.448 / 3600) * Math.PI) / 180;
    const rows = readRows('derived/l2_helio_1d_vec2_crlf.txt');
    expect(rows).toHaveLength(1462);
    // Every quarter from 2018 to 2022: perihelion, aphelion and between.
    for (let i = 0; i < rows.length; i += 91) {
      const row = rows[i]!;
      const [x, y, z] = earthHeliocentricKm(row.utcMs);
      const equatorial = [x, y * Math.cos(eps) - z * Math.sin(eps), y * Math.sin(eps) + z * Math.cos(eps)];
      const earthFromL2 = row.km.map((v) => v / (1 + gamma));
      expect(auBetween(equatorial, earthFromL2), row.tdb).toBeLessThan(L2_TOLERANCE_AU);
    }
  });

  test('keeps the Earth between perihelion and aphelion distance, within an arc-minute of the J2000 ecliptic', () => {
    for (const date of ['1977-09-05T12:56:00Z', '2000-01-01T12:00:00Z', '2026-01-03T00:00:00Z', '2026-07-04T00:00:00Z', '2049-12-31T00:00:00Z']) {
      const [x, y, z] = earthHeliocentricKm(Date.parse(date));
      const r = Math.hypot(x, y, z) / AU_KM;
      expect(r, date).toBeGreaterThan(0.983);
      expect(r, date).toBeLessThan(1.017);
      expect(Math.abs(z) / AU_KM, date).toBeLessThan(TOLERANCE_AU);
    }
  });
});

describe('the other bodies', () => {
  const at = Date.parse('2026-04-03T12:00:00Z');

  test.each(PLANETS.map((p) => [p.name, p.semiMajorAu] as const))(
    '%s keeps within its orbit\'s range from the Sun and near the ecliptic',
    (name, a) => {
      const [x, y, z] = planetHeliocentricKm(name, at);
      const r = Math.hypot(x, y, z) / AU_KM;
      // Mercury's eccentricity is the largest, 0.21.
      expect(r).toBeGreaterThan(a * 0.79);
      expect(r).toBeLessThan(a * 1.21);
      // Mercury's inclination is the largest, 7 degrees.
      expect(Math.abs(z) / Math.hypot(x, y)).toBeLessThan(Math.tan((7.1 * Math.PI) / 180));
    },
  );

  test('the Moon stays between perigee and apogee, within 5.3 degrees of the ecliptic', () => {
    for (let d = 0; d < 30; d += 3) {
      const [x, y, z] = moonGeocentricKm(at + d * 86400000);
      const r = Math.hypot(x, y, z);
      expect(r).toBeGreaterThan(356000);
      expect(r).toBeLessThan(407000);
      expect(Math.abs(z) / r).toBeLessThan(Math.sin((5.3 * Math.PI) / 180));
    }
  });

  test('the Sun seen from the Earth is the Earth seen from the Sun, reversed', () => {
    const e = earthHeliocentricKm(at);
    expect(sunGeocentricKm(at).map((v, i) => v + e[i]!)).toEqual([0, 0, 0]);
  });

  test('an orbit closes on itself and passes through the planet', () => {
    const path = orbitPath('Mars', at);
    const here = planetHeliocentricKm('Mars', at);
    const gap = (a: readonly number[], b: readonly number[]): number => Math.hypot(a[0]! - b[0]!, a[1]! - b[1]!, a[2]! - b[2]!);
    expect(gap(path[0]!, path[path.length - 1]!) / AU_KM).toBeLessThan(0.01);
    expect(Math.min(...path.map((p) => gap(p, here))) / AU_KM).toBeLessThan(0.05);
  });

  test('the clock keeps positions for a minute, then moves them', () => {
    const clock = new PlanetClock();
    const first = clock.at(at).get('Earth');
    expect(clock.at(at + 59000).get('Earth')).toBe(first);
    expect(clock.at(at + 61000).get('Earth')).not.toEqual(first);
  });
});

describe('destinationPlanet', () => {
  test.each([
    ['Jupiter (Europa orbit)', 'Jupiter'],
    ['Jupiter (polar orbit)', 'Jupiter'],
    ['Mars (orbit)', 'Mars'],
    ['Saturn', 'Saturn'],
    ['Jupiter Trojan asteroids', null],
    ['Moon (free-return flyby)', null],
    ['Sun-Earth L2', null],
    ['Interstellar space', null],
    ['16 Psyche (asteroid orbit)', null],
  ])('%s -> %s', (destination, planet) => {
    expect(destinationPlanet(missionRecord({ destination }))).toBe(planet);
  });
});

test('positions are unknown until the ephemeris is loaded, and unknown ones are not kept', async () => {
  vi.resetModules();
  const fresh = await import('../../src/planets');
  const at = Date.UTC(2026, 3, 1);
  expect(fresh.ephemerisReady()).toBe(false);
  const clock = new fresh.PlanetClock();
  for (const v of [fresh.moonGeocentricKm(at), fresh.sunGeocentricKm(at), clock.at(at).get('Mars')!]) {
    expect(v.every(Number.isNaN)).toBe(true);
  }
  expect(fresh.orbitPath('Mars', at)).toEqual([]);
  await fresh.loadEphemeris();
  expect(fresh.ephemerisReady()).toBe(true);
  expect(clock.at(at).get('Mars')!.every(Number.isFinite)).toBe(true);
  expect(fresh.orbitPath('Mars', at).length).toBeGreaterThan(90);
});
