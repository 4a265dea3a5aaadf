// The page's shared state: one instance for the page's life, written only by
// the start-up sequence, the selection flow, the trajectory updates and the
// event handlers.

import type { AnswerState, StatusReading } from './freshness';
import type { DsnStatus, Mission, TrajectoryPoint } from './records';

export interface PageState {
  /** The current catalogue, in the order received. */
  missionList: Mission[];
  /**
   * Non-empty sample lists by key (mission id, or id + "-moon"). A newer
   * non-empty answer replaces an entry; nothing removes one.
   */
  trajectoryCache: Map<string, TrajectoryPoint[]>;
  /** What the latest answer for each key brought; no entry while none came. */
  answers: Map<string, AnswerState>;
  selectedMissionId: string | null;
  latestDsnStatus: DsnStatus | null;
  /** The host's latest report on its sources; null until one arrives. */
  serviceStatus: StatusReading | null;
}

export const state: PageState = {
  missionList: [],
  trajectoryCache: new Map(),
  answers: new Map(),
  selectedMissionId: null,
  latestDsnStatus: null,
  serviceStatus: null,
};

/** The key under which the Moon's samples of a crewed lunar mission are kept. */
export function moonKey(missionId: string): string {
  return `${missionId}-moon`;
}

/**
 * The key of a Sun-centred mission's whole flight, launch to now, in coarse
 * steps: drawn as a faint trail behind its sample window.
 */
export function flightKey(missionId: string): string {
  return `${missionId}-flight`;
}

/** A flight series exists for Sun-centred missions launched more than this long ago. */
export const FLIGHT_MIN_AGE_MS = 90 * 86400000;

/** Whether the host keeps a whole-flight series for a mission at an instant. */
export function hasFlightSeries(mission: Mission, atMs: number): boolean {
  if (mission.mission_type === 'crewed_lunar' || mission.mission_type === 'lagrange') return false;
  const launch = Date.parse(mission.launch_date);
  return Number.isFinite(launch) && atMs - launch > FLIGHT_MIN_AGE_MS;
}

/** The series keys of a mission: its own, then its Moon's for a crewed lunar flight. */
export function seriesKeys(mission: Mission): string[] {
  return mission.mission_type === 'crewed_lunar' ? [mission.id, moonKey(mission.id)] : [mission.id];
}

/** Stores an answer; an empty one means "not available yet" and never replaces samples. */
export function cacheTrajectory(key: string, points: TrajectoryPoint[]): void {
  if (Array.isArray(points) && points.length > 0) state.trajectoryCache.set(key, points);
}

export function findMission(id: string | null | undefined): Mission | undefined {
  if (id === null || id === undefined) return undefined;
  return state.missionList.find((m) => m.id === id);
}
