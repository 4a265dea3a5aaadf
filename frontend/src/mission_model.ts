// What the cards and the detail panel derive from the records: the current
// sample, distances, DSN contacts and the milestones' effective states.

import { coverage, type Coverage } from './freshness';
import type { DsnStatus, Milestone, Mission, TrajectoryPoint } from './records';
import { presentIndex, sampleTimes } from './scene';
import { nowMs, parseInstantMs } from './time';

const timesOf = new WeakMap<readonly TrajectoryPoint[], number[]>();

/** The samples' times in epoch ms, parsed once per list. */
export function sampleTimesOf(points: readonly TrajectoryPoint[]): number[] {
  let times = timesOf.get(points);
  if (!times) {
    times = sampleTimes(points);
    timesOf.set(points, times);
  }
  return times;
}

/** The last sample at or before now, else the first sample; null for no samples. */
export function latestSample(points: readonly TrajectoryPoint[]): TrajectoryPoint | null {
  if (points.length === 0) return null;
  return points[presentIndex(sampleTimesOf(points), nowMs())]!;
}

/** Distance from the centre of the mission's frame, in km. */
export function sampleDistanceKm(p: TrajectoryPoint): number {
  return Math.sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

/** The body distances are measured from: "Earth" or "Sun". */
export function centreName(mission: Mission): string {
  return mission.reference_frame === 'earth_centered' ? 'Earth' : 'Sun';
}

export interface DsnContactSummary {
  dish: string;
  station: string;
  rtltSeconds: number | null;
}

/** Every dish of the snapshot whose target is the mission's DSN name, in snapshot order. */
export function dsnContactsFor(mission: Mission, status: DsnStatus | null): DsnContactSummary[] {
  if (!status) return [];
  const contacts: DsnContactSummary[] = [];
  for (const station of status.stations ?? []) {
    for (const dish of station.dishes ?? []) {
      if (dish.target !== null && dish.target !== undefined && dish.target === mission.dsn_target_name) {
        contacts.push({ dish: dish.dish, station: station.name, rtltSeconds: dish.rtlt_seconds ?? null });
      }
    }
  }
  return contacts;
}

/** The milestone's time in epoch ms: its date, else launch plus its elapsed time; null without either. */
export function milestoneTimeMs(mission: Mission, milestone: Milestone): number | null {
  if (typeof milestone.date === 'string' && milestone.date !== '') return parseInstantMs(milestone.date);
  if (milestone.met_seconds !== null && milestone.met_seconds !== undefined) {
    return parseInstantMs(mission.launch_date) + milestone.met_seconds * 1000;
  }
  return null;
}

/** "completed" once the milestone's time has come, else the catalogue's status. */
export function effectiveMilestoneStatus(mission: Mission, milestone: Milestone, now = nowMs()): string {
  const t = milestoneTimeMs(mission, milestone);
  if (t !== null && t <= now) return 'completed';
  return milestone.status;
}

/** The first milestone, in catalogue order, that is still upcoming. */
export function nextMilestone(mission: Mission): Milestone | null {
  return (mission.milestones ?? []).find((m) => effectiveMilestoneStatus(mission, m) === 'upcoming') ?? null;
}

/** Where the present lies against a mission's samples (see freshness.coverage). */
export function samplesCoverage(points: readonly TrajectoryPoint[] | undefined, now = nowMs()): Coverage {
  return coverage(points ? sampleTimesOf(points) : [], now);
}

/**
 * The status the page shows for a mission now. An active mission whose every
 * milestone is behind it reads "completed", and one whose samples stop short
 * of the present (or start after it) "no_live_data": neither is live. Any
 * other mission reads as catalogued.
 */
export function shownStatus(mission: Mission, points: readonly TrajectoryPoint[] | undefined, now = nowMs()): string {
  if (mission.status !== 'active') return mission.status;
  const milestones = mission.milestones ?? [];
  if (milestones.length > 0 && milestones.every((m) => effectiveMilestoneStatus(mission, m, now) === 'completed')) {
    return 'completed';
  }
  const kind = samplesCoverage(points, now).kind;
  return kind === 'ended' || kind === 'begins' ? 'no_live_data' : 'active';
}

/** "accel"/"decel" figures: the absolute value in m/s² with four decimals. */
export function accelerationMagnitude(accelKmS2: number): string {
  return `${(Math.abs(accelKmS2) * 1000).toFixed(4)} m/s²`;
}
