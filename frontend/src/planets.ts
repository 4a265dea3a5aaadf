// Where the Sun, the Moon and the planets are at an instant, in the frame of
// the mission samples: kilometres, axes of the mean ecliptic and equinox of
// J2000, the frame in which Horizons answers vector queries by default. The
// ephemeris is a library's (VSOP87 for the planets, a truncated lunar theory
// for the Moon); its makers give its agreement with JPL's ephemerides as
// within an arc-minute.
//
// The library is as large as the rest of the page, and the cards need none
// of it: it is loaded on its own once they show (loadEphemeris). Until then
// every position is unknown (NaN), which callers already treat as nothing to
// draw or tell.

import type { Mission } from './records';

/** One astronomical unit in km. */
export const AU_KM = 149597870.7;

export type Vec3 = [number, number, number];

export type PlanetName = 'Mercury' | 'Venus' | 'Earth' | 'Mars' | 'Jupiter' | 'Saturn' | 'Uranus' | 'Neptune';

export interface Planet {
  name: PlanetName;
  /** Mean distance from the Sun, AU: how large its orbit is drawn. */
  semiMajorAu: number;
  /** Orbital period in days. */
  periodDays: number;
  /** Dot colour on the plot. */
  colour: string;
}

export const PLANETS: readonly Planet[] = [
  { name: 'Mercury', semiMajorAu: 0.387, periodDays: 87.97, colour: '#a8a29e' },
  { name: 'Venus', semiMajorAu: 0.723, periodDays: 224.7, colour: '#fde68a' },
  { name: 'Earth', semiMajorAu: 1.0, periodDays: 365.26, colour: '#38bdf8' },
  { name: 'Mars', semiMajorAu: 1.524, periodDays: 686.98, colour: '#f87171' },
  { name: 'Jupiter', semiMajorAu: 5.203, periodDays: 4332.6, colour: '#fdba74' },
  { name: 'Saturn', semiMajorAu: 9.537, periodDays: 10759, colour: '#fcd34d' },
  { name: 'Uranus', semiMajorAu: 19.19, periodDays: 30687, colour: '#67e8f9' },
  { name: 'Neptune', semiMajorAu: 30.07, periodDays: 60190, colour: '#818cf8' },
];

let ephemeris: typeof import('./ephemeris') | null = null;
let loading: Promise<void> | null = null;

/** Loads the ephemeris once; every later call gets the same promise. */
export function loadEphemeris(): Promise<void> {
  loading ??= import('./ephemeris').then((module) => {
    ephemeris = module;
  });
  return loading;
}

/** Whether positions are known yet. */
export function ephemerisReady(): boolean {
  return ephemeris !== null;
}

const UNKNOWN: Vec3 = [NaN, NaN, NaN];

function km([x, y, z]: Vec3): Vec3 {
  return [x * AU_KM, y * AU_KM, z * AU_KM];
}

/** A planet's position relative to the Sun's centre at a UTC instant (epoch ms), km, ecliptic of J2000. */
export function planetHeliocentricKm(name: PlanetName, utcMs: number): Vec3 {
  return ephemeris ? km(ephemeris.heliocentricAu(name, new Date(utcMs))) : UNKNOWN;
}

/** The Earth's position relative to the Sun's centre, km, ecliptic of J2000. */
export function earthHeliocentricKm(utcMs: number): Vec3 {
  return planetHeliocentricKm('Earth', utcMs);
}

/** The Moon's position relative to the Earth's centre, km, ecliptic of J2000. */
export function moonGeocentricKm(utcMs: number): Vec3 {
  return ephemeris ? km(ephemeris.moonGeocentricAu(new Date(utcMs))) : UNKNOWN;
}

/** The Sun's position relative to the Earth's centre, km, ecliptic of J2000. */
export function sunGeocentricKm(utcMs: number): Vec3 {
  const [x, y, z] = earthHeliocentricKm(utcMs);
  return [-x, -y, -z];
}

/**
 * The planet a mission is bound for, when its destination names one: the
 * planet's name alone or followed by a note in brackets ("Jupiter (Europa
 * orbit)", "Mars (orbit)"). "Jupiter Trojan asteroids" names asteroids.
 */
export function destinationPlanet(mission: Pick<Mission, 'destination'>): PlanetName | null {
  const text = (mission.destination ?? '').trim();
  for (const p of PLANETS) {
    if (p.name === 'Earth') continue;
    if (text === p.name || text.startsWith(`${p.name} (`)) return p.name;
  }
  return null;
}

/**
 * How far from the Sun a Sun-centred view must reach to hold the mission's
 * destination planet wherever it is on its orbit; 0 without one.
 */
export function destinationReachKm(mission: Pick<Mission, 'destination' | 'mission_type'>): number {
  if (mission.mission_type === 'crewed_lunar' || mission.mission_type === 'lagrange') return 0;
  const planet = PLANETS.find((p) => p.name === destinationPlanet(mission));
  // Aphelion of the most eccentric of them (Mercury, 0.21), with a little room.
  return planet ? planet.semiMajorAu * 1.1 * AU_KM : 0;
}

/** Positions of every planet at one instant, km; kept for a minute of time (the Earth moves 1,800 km in it). */
export class PlanetClock {
  private atMs = NaN;
  private positions = new Map<PlanetName, Vec3>();

  at(utcMs: number): ReadonlyMap<PlanetName, Vec3> {
    if (!(Math.abs(utcMs - this.atMs) < 60000)) {
      // Unknown positions are not kept: the next frame asks again.
      this.atMs = ephemerisReady() ? utcMs : NaN;
      this.positions = new Map(PLANETS.map((p) => [p.name, planetHeliocentricKm(p.name, utcMs)]));
    }
    return this.positions;
  }
}

const orbitCache = new Map<PlanetName, { epochMs: number; path: Vec3[] }>();
const ORBIT_VERTICES = 96;
const ORBIT_REUSE_MS = 5 * 365.25 * 86400000;

/**
 * One revolution of a planet's orbit about an instant, as a closed polyline
 * in km: the ellipse as the ephemeris traces it. Orbits change too slowly to
 * tell apart over years, so one is kept and reused for five years around it.
 */
export function orbitPath(name: PlanetName, utcMs: number): readonly Vec3[] {
  const kept = orbitCache.get(name);
  if (kept && Math.abs(kept.epochMs - utcMs) < ORBIT_REUSE_MS) return kept.path;
  if (!ephemerisReady()) return [];
  const planet = PLANETS.find((p) => p.name === name)!;
  const periodMs = planet.periodDays * 86400000;
  const path: Vec3[] = [];
  for (let i = 0; i <= ORBIT_VERTICES; i++) {
    path.push(planetHeliocentricKm(name, utcMs - periodMs / 2 + (periodMs * i) / ORBIT_VERTICES));
  }
  orbitCache.set(name, { epochMs: utcMs, path });
  return path;
}

/**
 * The planets a Sun-centred view draws when it reaches viewRadiusKm from the
 * Sun: those whose orbits are neither lost in the Sun's glare (under a
 * 25th of the view) nor far outside it (over one and a half views);
 * the Earth and the mission's destination always.
 */
export function planetsInView(viewRadiusKm: number, destination: PlanetName | null): Planet[] {
  return PLANETS.filter((p) => {
    if (p.name === 'Earth' || p.name === destination) return true;
    const a = p.semiMajorAu * AU_KM;
    return a >= viewRadiusKm / 25 && a <= viewRadiusKm * 1.5;
  });
}
