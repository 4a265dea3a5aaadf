// Made-up but plausible trajectories for the page's tests and benchmark:
// a free-return lunar flyby with its Moon, an L2 halo about Earth, and arcs
// about the Sun. Positions are equatorial km, as the host delivers them.

import { loadEphemeris, planetHeliocentricKm, type PlanetName } from '../../src/planets';
import type { Mission, TrajectoryPoint } from '../../src/records';

// The page loads the ephemeris after start-up; the samples made here need it at once.
await loadEphemeris();

const COS_E = 0.9174820620691818;
const SIN_E = 0.3977771559319137;
const DAY_MS = 86400_000;
const AU_KM = 149597870;

type Vec = [number, number, number];

/** Ecliptic-plane coordinates (X, Y) to equatorial (x, y, z). */
function fromEcliptic(X: number, Y: number): Vec {
  return [X, Y * COS_E, Y * SIN_E];
}

function iso(ms: number): string {
  return new Date(ms).toISOString();
}

/** Samples with finite-difference velocities, speeds and accelerations. */
function toSamples(key: string, times: number[], positions: Vec[], centreIsEarth: boolean): TrajectoryPoint[] {
  const out: TrajectoryPoint[] = [];
  for (let i = 0; i < times.length; i++) {
    const a = Math.max(0, i - 1);
    const b = Math.min(times.length - 1, i + 1);
    const dt = (times[b]! - times[a]!) / 1000 || 1;
    const [x, y, z] = positions[i]!;
    const vx = (positions[b]![0] - positions[a]![0]) / dt;
    const vy = (positions[b]![1] - positions[a]![1]) / dt;
    const vz = (positions[b]![2] - positions[a]![2]) / dt;
    const speed = Math.hypot(vx, vy, vz);
    const prev = out[i - 1];
    out.push({
      mission_id: key,
      timestamp: iso(times[i]!),
      x,
      y,
      z,
      vx,
      vy,
      vz,
      distance_earth_km: centreIsEarth ? Math.hypot(x, y, z) : 0,
      distance_target_km: null,
      speed_km_s: speed,
      acceleration_km_s2: prev ? (speed - prev.speed_km_s) / ((times[i]! - times[i - 1]!) / 1000) : null,
    });
  }
  return out;
}

const MOON_R_KM = 384400;
const MOON_PERIOD_MS = 27.321661 * DAY_MS;

function moonAngle(flybyMs: number, tMs: number): number {
  return 0.6 + (2 * Math.PI * (tMs - flybyMs)) / MOON_PERIOD_MS;
}

/**
 * A free-return flight at one sample an hour (241 samples: ten days) and
 * the Moon over the same hours. Shaped in the frame turning with the Moon
 * (out on one side, round the far side 8,000 km up, back on the other),
 * then turned with the Moon into fixed axes.
 */
export function lunarFlyby(
  missionId: string,
  launchMs: number,
  count = 241,
): { craft: TrajectoryPoint[]; moon: TrajectoryPoint[] } {
  const flybyMs = launchMs + 4.6 * DAY_MS;
  const spanMs = 9.2 * DAY_MS;
  const times: number[] = [];
  const craft: Vec[] = [];
  const moon: Vec[] = [];
  for (let i = 0; i < count; i++) {
    const t = launchMs + (i * 10 * DAY_MS) / (count - 1);
    times.push(t);
    const s = Math.min((t - launchMs) / spanMs, 1);
    const along = 6600 + (MOON_R_KM + 8000 - 6600) * Math.sin(Math.PI * s);
    const across = 60000 * Math.sin(2 * Math.PI * s) * Math.sin(Math.PI * s);
    const turn = moonAngle(flybyMs, t);
    const c = Math.cos(turn);
    const sn = Math.sin(turn);
    craft.push(fromEcliptic(along * c - across * sn, along * sn + across * c));
    moon.push(fromEcliptic(MOON_R_KM * c, MOON_R_KM * sn));
  }
  return {
    craft: toSamples(missionId, times, craft, true),
    moon: toSamples(`${missionId}-moon`, times, moon, true),
  };
}

/** A halo about the Sun-Earth L2 point, one sample a day. */
export function haloOrbit(missionId: string, startMs: number, days = 91): TrajectoryPoint[] {
  const times: number[] = [];
  const pos: Vec[] = [];
  for (let i = 0; i < days; i++) {
    const t = startMs + i * DAY_MS;
    times.push(t);
    // L2 lies beyond the Earth on the line from the Sun.
    const [ex, ey] = planetHeliocentricKm('Earth', t);
    const away = Math.atan2(ey, ex);
    const halo = (2 * Math.PI * i) / 180;
    const r = 1.5e6 + 250000 * Math.cos(halo);
    const [x, y, z] = fromEcliptic(r * Math.cos(away), r * Math.sin(away));
    pos.push([x, y, z + 600000 * Math.sin(halo)]);
  }
  return toSamples(missionId, times, pos, true);
}

/** An arc of an ellipse about the Sun (semi-major axis in AU), one sample per step. */
export function solarArc(
  missionId: string,
  startMs: number,
  opts: { aAu: number; e: number; periodDays: number; phase: number; count: number; stepMs: number },
): TrajectoryPoint[] {
  const times: number[] = [];
  const pos: Vec[] = [];
  const a = opts.aAu * AU_KM;
  for (let i = 0; i < opts.count; i++) {
    const t = startMs + i * opts.stepMs;
    times.push(t);
    const M = opts.phase + (2 * Math.PI * (t - startMs)) / (opts.periodDays * DAY_MS);
    // Solve Kepler's equation by a few Newton steps.
    let E = M;
    for (let k = 0; k < 8; k++) E -= (E - opts.e * Math.sin(E) - M) / (1 - opts.e * Math.cos(E));
    const X = a * (Math.cos(E) - opts.e);
    const Y = a * Math.sqrt(1 - opts.e * opts.e) * Math.sin(E);
    pos.push(fromEcliptic(X, Y));
  }
  return toSamples(missionId, times, pos, false);
}

/** A straight escape (Voyager-like): nearly constant speed outward. */
export function escapeLine(missionId: string, startMs: number, distanceAu: number, angle: number): TrajectoryPoint[] {
  const times: number[] = [];
  const pos: Vec[] = [];
  for (let i = 0; i < 91; i++) {
    const t = startMs + i * DAY_MS;
    times.push(t);
    const r = distanceAu * AU_KM + i * 17 * 86400;
    pos.push(fromEcliptic(r * Math.cos(angle), r * Math.sin(angle)));
  }
  return toSamples(missionId, times, pos, false);
}

/**
 * A whole flight in coarse steps (the host's "-flight" series): from the
 * Earth at launch by way of the planets passed, at the dates passed, to the
 * first sample of the mission's window; at most 1,000 rows.
 */
export function wholeFlight(
  missionId: string,
  launchMs: number,
  passes: ReadonlyArray<[PlanetName, string]>,
  window: readonly TrajectoryPoint[],
): TrajectoryPoint[] {
  const waypoints: Array<[number, Vec]> = [[launchMs, planetAt('Earth', launchMs)]];
  for (const [planet, date] of passes) waypoints.push([Date.parse(date), planetAt(planet, Date.parse(date))]);
  const first = window[0]!;
  waypoints.push([Date.parse(first.timestamp), [first.x, first.y, first.z]]);
  const count = 600;
  const endMs = waypoints[waypoints.length - 1]![0];
  const times: number[] = [];
  const pos: Vec[] = [];
  for (let i = 0; i < count; i++) {
    const t = launchMs + ((endMs - launchMs) * i) / (count - 1);
    let k = 0;
    while (k < waypoints.length - 2 && waypoints[k + 1]![0] <= t) k++;
    const [ta, a] = waypoints[k]!;
    const [tb, b] = waypoints[k + 1]!;
    const f = Math.min(Math.max((t - ta) / (tb - ta), 0), 1);
    times.push(t);
    pos.push([a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f]);
  }
  return toSamples(`${missionId}-flight`, times, pos, false);
}

/** A planet's place about the Sun, in the layout these samples use. */
function planetAt(planet: PlanetName, ms: number): Vec {
  const [X, Y] = planetHeliocentricKm(planet, ms);
  return fromEcliptic(X, Y);
}

/** Samples for every mission of a catalogue, keyed as the host keys them; windows centred on nowMs. */
export function trajectoriesFor(missions: readonly Mission[], nowMs: number): Record<string, TrajectoryPoint[]> {
  const start = nowMs - 45 * DAY_MS;
  const out: Record<string, TrajectoryPoint[]> = {};
  const arcs: Record<string, { aAu: number; e: number; periodDays: number; phase: number }> = {
    'europa-clipper': { aAu: 3.1, e: 0.68, periodDays: 2000, phase: 0.9 },
    'parker-solar-probe': { aAu: 0.39, e: 0.88, periodDays: 88, phase: 2.0 },
    lucy: { aAu: 3.0, e: 0.66, periodDays: 1900, phase: 1.2 },
    psyche: { aAu: 1.9, e: 0.3, periodDays: 950, phase: 2.5 },
    juno: { aAu: 5.2, e: 0.05, periodDays: 4333, phase: 1.0 },
    'mars-odyssey': { aAu: 1.52, e: 0.09, periodDays: 687, phase: 0.4 },
    mro: { aAu: 1.52, e: 0.09, periodDays: 687, phase: 0.41 },
    maven: { aAu: 1.52, e: 0.09, periodDays: 687, phase: 0.42 },
  };
  for (const m of missions) {
    if (m.mission_type === 'crewed_lunar') {
      const { craft, moon } = lunarFlyby(m.id, Date.parse(m.launch_date));
      out[m.id] = craft;
      out[`${m.id}-moon`] = moon;
    } else if (m.mission_type === 'lagrange') {
      out[m.id] = haloOrbit(m.id, start);
    } else if (m.id === 'voyager-1') {
      out[m.id] = escapeLine(m.id, start, 167, 4.5);
      out[`${m.id}-flight`] = wholeFlight(
        m.id,
        Date.parse(m.launch_date),
        [
          ['Jupiter', '1979-03-05T12:05:00Z'],
          ['Saturn', '1980-11-12T23:46:00Z'],
        ],
        out[m.id]!,
      );
    } else if (m.id === 'voyager-2') {
      out[m.id] = escapeLine(m.id, start, 139, 5.2);
    } else if (m.id === 'new-horizons') {
      out[m.id] = escapeLine(m.id, start, 62, 4.9);
    } else {
      const arc = arcs[m.id] ?? { aAu: 1.3, e: 0.2, periodDays: 540, phase: 0 };
      out[m.id] = solarArc(m.id, start, { ...arc, count: 91, stepMs: DAY_MS });
      if (m.id === 'europa-clipper') {
        out[`${m.id}-flight`] = wholeFlight(m.id, Date.parse(m.launch_date), [['Mars', '2025-03-01T17:57:00Z']], out[m.id]!);
      }
    }
  }
  return out;
}
