// Start-up: the catalogue, the default selection, the cards and then the
// plot, the host's status report, the subscriptions, the first pass over
// every mission's samples, and the page's one periodic frame.

import { loadMissions, loadStatus, onDataEvents, onDsnUpdate, onSelectMissionRequest } from './bridge';
import { isDetailVisible, renderDetail, showDetail } from './detail_panel';
import { renderDsnPanel } from './dsn_panel';
import { chooseMission, refreshMissionClocks, renderMissionList, setDsnStatus, setMissions } from './mission_list';
import { dsnContactsFor, shownStatus } from './mission_model';
import { beatBadge, everyFrame, followMotion, onMotionChange } from './page_motion';
import { findMission, state } from './page_state';
import { loadEphemeris } from './planets';
import { startPlot, thePlot } from './plot_controller';
import type { Mission } from './records';
import { selectMission, showSelected } from './selection';
import { plotEmptyText, renderFreshness, takeServiceStatus } from './status_view';
import { nowMs } from './time';
import { followClock, restoreInstant } from './time_bar';
import { linkedView, recordView } from './view_address';
import {
  loadAllTrajectories,
  loadMissingTrajectories,
  reaskSelectedWhenDue,
  trajectoriesStored,
} from './trajectory_sync';

// The detail panel's figures are refreshed every this many frames.
const DETAIL_EVERY_FRAMES = 5;

async function loadCatalogue(): Promise<Mission[]> {
  try {
    const list = await loadMissions();
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

/** Asks for the host's status report; without one the page goes by what it can see itself. */
async function loadServiceStatus(): Promise<void> {
  try {
    takeServiceStatus(await loadStatus());
  } catch {
    return;
  }
  renderFreshness();
}

/** The answer to a catalogue change: reload, re-render list and details, ask for new missions' samples. */
async function reloadCatalogue(): Promise<void> {
  let list: Mission[];
  try {
    list = await loadMissions();
  } catch {
    return;
  }
  setMissions(list);
  showSelected(true);
  loadMissingTrajectories();
}

function refreshSelectedDetail(): void {
  if (!isDetailVisible()) return;
  const mission = findMission(state.selectedMissionId);
  if (mission && mission.status === 'active') {
    renderDetail(mission, state.trajectoryCache.get(mission.id) ?? []);
  }
}

/** The page's one periodic frame, at every whole second: each change time alone brings is made here. */
function everySecond(now: number): void {
  refreshMissionClocks();
  followClock();
  renderFreshness();
  reaskSelectedWhenDue();
  if (Math.floor(now / 1000) % DETAIL_EVERY_FRAMES === 0) refreshSelectedDetail();
  beatBadge(now);
  thePlot()?.tick();
}

/** Makes the plot and hands it what start-up chose meanwhile. */
function makePlot(): void {
  const canvas = document.getElementById('trajectory-canvas');
  if (!(canvas instanceof HTMLCanvasElement)) return;
  const plot = startPlot(canvas, (mission) => dsnContactsFor(mission, state.latestDsnStatus), plotEmptyText);
  onMotionChange((motion) => plot.setMotion(motion));
  // What the selection set up before the plot was there; the time bar keeps its instant.
  showSelected(true);
}

export async function startPage(): Promise<void> {
  followMotion();

  state.missionList = await loadCatalogue();
  const missions = state.missionList;
  // The first mission still under way (an active one whose milestones are all behind it is over).
  const defaultMission =
    missions.find((m) => shownStatus(m, undefined) === 'active') ??
    missions.find((m) => m.status === 'active') ??
    missions[0];
  // The address's view, where it names a mission of the catalogue.
  const linked = linkedView();
  const linkedMission = findMission(linked.missionId);
  const first = linkedMission ?? defaultMission;
  if (linkedMission && linked.atMs !== null) restoreInstant(linkedMission.id, linked.atMs);
  if (first) selectMission(first.id);
  // The cards first: the freshness of what they show follows with the status.
  setMissions(missions);
  // The plot after the cards: its first look at the canvas's size then lays
  // the page out once, cards and all, rather than once without them first.
  makePlot();
  if (linkedMission && linked.details) showDetail();
  recordView();
  // The Sun, the Moon and the planets, and with them each distance from the
  // Earth, once the ephemeris is in: the cards show without waiting for it.
  void loadEphemeris().then(() => {
    renderMissionList();
    showSelected(true);
  });
  // Subscribed before anything else is asked: an announcement from now on is not lost.
  onDataEvents({
    trajectoriesStored,
    catalogueChanged: () => void reloadCatalogue(),
    statusChanged: (status) => {
      takeServiceStatus(status);
      renderFreshness();
      // The detail panel of a mission without samples names Horizons' error.
      const selected = findMission(state.selectedMissionId);
      if (selected && !state.trajectoryCache.has(selected.id)) renderDetail(selected, []);
    },
  });
  await loadServiceStatus();

  renderFreshness();

  onDsnUpdate((status) => {
    renderDsnPanel(status);
    setDsnStatus(status);
    renderFreshness();
  });
  // As a click on the mission's card does.
  onSelectMissionRequest((id) => {
    if (findMission(id)) chooseMission(id);
  });

  loadAllTrajectories();

  everyFrame(everySecond, nowMs);
}
