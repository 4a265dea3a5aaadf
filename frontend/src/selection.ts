// Choosing a mission: the canvas and the detail panel follow the selection,
// and a trajectory that is not stored yet is asked for again every second
// for as long as its mission stays selected.

import { loadTrajectory } from './bridge';
import { renderDetail } from './detail_panel';
import { cacheTrajectory, moonKey, state } from './page_state';
import type { Mission, TrajectoryPoint } from './records';
import { showSeries } from './time_bar';

const RETRY_DELAY_MS = 1000;

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Loads a mission's samples and caches a non-empty answer; for a crewed
 * lunar mission then also its Moon's samples (a failure there counts as
 * none). Fails when the mission's own load fails.
 */
export async function fetchMissionTrajectory(mission: Mission): Promise<TrajectoryPoint[]> {
  const points = await loadTrajectory(mission.id);
  if (!Array.isArray(points) || points.length === 0) return [];
  cacheTrajectory(mission.id, points);
  const moon = moonKey(mission.id);
  if (mission.mission_type === 'crewed_lunar' && !state.trajectoryCache.has(moon)) {
    const moonPoints = await loadTrajectory(moon).catch((): TrajectoryPoint[] => []);
    cacheTrajectory(moon, moonPoints);
  }
  return points;
}

/** Hands the mission's samples to the canvas and renders its details. */
export function showTrajectory(mission: Mission, points: TrajectoryPoint[]): void {
  state.renderer?.setData(mission, points, state.trajectoryCache.get(moonKey(mission.id)) ?? []);
  showSeries(points);
  renderDetail(mission, points);
}

// Each selection takes the next number; only the latest selection's retry
// may go on asking, so selecting A, B, then A again leaves one retry for A.
let latestSelection = 0;

export async function selectMission(id: string): Promise<void> {
  const selection = ++latestSelection;
  state.selectedMissionId = id;
  const mission = state.missionList.find((m) => m.id === id);
  if (!mission) return;
  const stillCurrent = (): boolean => selection === latestSelection && state.selectedMissionId === id;

  const cached = state.trajectoryCache.get(id);
  if (cached) {
    showTrajectory(mission, cached);
    return;
  }

  state.renderer?.setMissionLoading(mission);
  showSeries([]);
  renderDetail(mission, []);
  // Once the key has an entry (the deferred pass may have stored and drawn
  // it while this retry slept) nothing asks for it again: a second answer
  // would only reset the view the user may have started to zoom.
  while (stillCurrent() && !state.trajectoryCache.has(id)) {
    let points: TrajectoryPoint[];
    try {
      points = await fetchMissionTrajectory(mission);
    } catch {
      // The canvas keeps its loading text until the mission is selected again.
      return;
    }
    if (points.length > 0) {
      if (state.selectedMissionId === id) showTrajectory(mission, points);
      return;
    }
    if (!stillCurrent()) return;
    await sleep(RETRY_DELAY_MS);
  }
}
