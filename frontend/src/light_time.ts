// How long a signal takes between the spacecraft and the Earth: the one-way
// light time at an instant, from the mission's samples, and the DSN's own
// measurement of it.

import { earthHeliocentricKm } from './planets';
import { formatLightTime } from './format';
import type { DsnContactSummary } from './mission_model';
import type { Mission, TrajectoryPoint } from './records';
import { interpolatePosition } from './scene';

/** The speed of light in vacuum, km/s (exact by definition of the metre). */
export const SPEED_OF_LIGHT_KM_S = 299792.458;

/** Seconds light takes over a distance in km. */
export function lightTimeSeconds(distanceKm: number): number {
  return distanceKm / SPEED_OF_LIGHT_KM_S;
}

/**
 * The body a mission's samples are measured from. The host asks Horizons for
 * crewed lunar and Lagrange-point missions about the Earth's centre and for
 * every other kind about the Sun's.
 */
export function seriesCentre(mission: Mission): 'earth' | 'sun' {
  return mission.mission_type === 'crewed_lunar' || mission.mission_type === 'lagrange' ? 'earth' : 'sun';
}

/** Distance from the spacecraft at a sample-frame position to the Earth, in km. */
export function distanceToEarthKm(
  centre: 'earth' | 'sun',
  x: number,
  y: number,
  z: number,
  utcMs: number,
): number {
  if (centre === 'earth') return Math.hypot(x, y, z);
  const [ex, ey, ez] = earthHeliocentricKm(utcMs);
  return Math.hypot(x - ex, y - ey, z - ez);
}

/**
 * One-way light time from the spacecraft to the Earth at an instant, from
 * the position interpolated between samples; null without samples or when
 * the instant lies outside the samples' span (nothing is known there).
 */
export function oneWayLightTimeAt(
  mission: Mission,
  points: readonly TrajectoryPoint[],
  times: readonly number[],
  utcMs: number,
): number | null {
  if (points.length === 0 || !Number.isFinite(utcMs)) return null;
  if (utcMs < times[0]! || utcMs > times[times.length - 1]!) return null;
  const p = interpolatePosition(points, times, utcMs);
  const km = distanceToEarthKm(seriesCentre(mission), p.x, p.y, p.z, utcMs);
  return Number.isFinite(km) ? lightTimeSeconds(km) : null;
}

/** Half the round-trip light time of the first contact that reports one: the DSN's measured one-way figure. */
export function measuredOneWaySeconds(contacts: readonly DsnContactSummary[]): number | null {
  for (const c of contacts) {
    if (typeof c.rtltSeconds === 'number' && c.rtltSeconds > 0 && Number.isFinite(c.rtltSeconds)) {
      return c.rtltSeconds / 2;
    }
  }
  return null;
}

/** The overlay's line: "Signal delay 23h 14m 05s", with the DSN's figure beside it when there is one. */
export function signalDelayText(oneWaySeconds: number, measuredSeconds: number | null): string {
  const computed = `Signal delay ${formatLightTime(oneWaySeconds)}`;
  return measuredSeconds === null ? computed : `${computed} · measured ${formatLightTime(measuredSeconds)}`;
}
