// Start-up: the renderer, the catalogue, the trajectory preload and deferred
// passes, the default selection, the subscriptions and the page's timers.

import { loadMissions, onDsnUpdate, onMissionsUpdated, onSelectMissionRequest } from './bridge';
import { renderDetail } from './detail_panel';
import { renderDsnPanel } from './dsn_panel';
import { refreshMissionClocks, renderMissionList, setDsnStatus, setMissions } from './mission_list';
import { dsnContactsFor } from './mission_model';
import { findMission, state } from './page_state';
import type { Mission } from './records';
import { TrajectoryRenderer } from './renderer';
import { fetchMissionTrajectory, selectMission, showTrajectory } from './selection';
import { followClock } from './time_bar';

const DEFERRED_PASS_DELAY_MS = 3000;
const CLOCK_INTERVAL_MS = 1000;
const DETAIL_INTERVAL_MS = 5000;

async function loadCatalogue(): Promise<Mission[]> {
  try {
    const list = await loadMissions();
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

/** One request per mission at once; failures are ignored. */
async function preloadPass(missions: readonly Mission[]): Promise<void> {
  await Promise.all(
    missions.map(async (mission) => {
      try {
        const points = await fetchMissionTrajectory(mission);
        if (points.length > 0 && state.selectedMissionId === mission.id) showTrajectory(mission, points);
      } catch {
        // Another chance comes with the deferred pass and on selection.
      }
    }),
  );
}

/** One request at a time, for the missions that still had no samples. */
async function deferredPass(missions: readonly Mission[]): Promise<void> {
  for (const mission of missions) {
    if (state.trajectoryCache.has(mission.id)) continue;
    let points;
    try {
      points = await fetchMissionTrajectory(mission);
    } catch {
      continue;
    }
    if (points.length === 0) continue;
    renderMissionList();
    if (state.selectedMissionId === mission.id) showTrajectory(mission, points);
  }
}

/** The answer to "missions:updated": reload, re-render list and details. */
async function reloadCatalogue(): Promise<void> {
  let list: Mission[];
  try {
    list = await loadMissions();
  } catch {
    return;
  }
  setMissions(list);
  const selected = findMission(state.selectedMissionId);
  if (selected) renderDetail(selected, state.trajectoryCache.get(selected.id) ?? []);
}

function refreshSelectedDetail(): void {
  const mission = findMission(state.selectedMissionId);
  if (mission && mission.status === 'active') {
    renderDetail(mission, state.trajectoryCache.get(mission.id) ?? []);
  }
}

export async function startPage(): Promise<void> {
  const canvas = document.getElementById('trajectory-canvas');
  if (canvas instanceof HTMLCanvasElement) {
    state.renderer = new TrajectoryRenderer(canvas, (mission) => dsnContactsFor(mission, state.latestDsnStatus));
  }

  state.missionList = await loadCatalogue();
  const missions = state.missionList;

  await preloadPass(missions);

  const defaultMission = missions.find((m) => m.status === 'active') ?? missions[0];

  const missing = missions.filter((m) => !state.trajectoryCache.has(m.id));
  if (missing.length > 0) {
    setTimeout(() => void deferredPass(missing), DEFERRED_PASS_DELAY_MS);
  }

  if (defaultMission) void selectMission(defaultMission.id);

  setMissions(state.missionList);

  onDsnUpdate((status) => {
    renderDsnPanel(status);
    setDsnStatus(status);
  });
  onMissionsUpdated(() => void reloadCatalogue());
  // As a click on the mission's card does.
  onSelectMissionRequest((id) => {
    if (!findMission(id)) return;
    void selectMission(id);
    renderMissionList();
  });

  setInterval(() => {
    refreshMissionClocks();
    followClock();
  }, CLOCK_INTERVAL_MS);
  setInterval(refreshSelectedDetail, DETAIL_INTERVAL_MS);
}
