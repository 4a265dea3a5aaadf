// The page's shared state: one instance for the page's life, written only by
// the start-up sequence, the selection flow and the event handlers.

import type { DsnStatus, Mission, TrajectoryPoint } from './records';
import type { TrajectoryRenderer } from './renderer';

export interface PageState {
  /** The current catalogue, in the order received. */
  missionList: Mission[];
  /** Non-empty sample lists by key (mission id, or id + "-moon"); only grows. */
  trajectoryCache: Map<string, TrajectoryPoint[]>;
  selectedMissionId: string | null;
  latestDsnStatus: DsnStatus | null;
  /** The canvas renderer, created at start-up. */
  renderer: TrajectoryRenderer | null;
}

export const state: PageState = {
  missionList: [],
  trajectoryCache: new Map(),
  selectedMissionId: null,
  latestDsnStatus: null,
  renderer: null,
};

/** The key under which the Moon's samples of a crewed lunar mission are kept. */
export function moonKey(missionId: string): string {
  return `${missionId}-moon`;
}

/** Stores an answer; an empty one means "not available yet" and is never kept. */
export function cacheTrajectory(key: string, points: TrajectoryPoint[]): void {
  if (Array.isArray(points) && points.length > 0) state.trajectoryCache.set(key, points);
}

export function findMission(id: string | null): Mission | undefined {
  if (id === null) return undefined;
  return state.missionList.find((m) => m.id === id);
}
