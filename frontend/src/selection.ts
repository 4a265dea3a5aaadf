// Choosing a mission: the canvas, the time bar and the detail panel follow
// the selection, and follow the selected mission's samples as newer ones
// arrive (trajectory_sync.ts asks for them).

import { renderDetail } from './detail_panel';
import { findMission, flightKey, moonKey, state } from './page_state';
import { thePlot } from './plot_controller';
import { renderFreshness } from './status_view';
import { showSeries, updateSeries } from './time_bar';
import { loadSelectedFlight } from './trajectory_sync';

/**
 * Brings the canvas, the time bar and the detail panel in line with the
 * selected mission and its cached samples. With `keepView` (newer samples
 * of the mission already on show) the user's zoom, pan and scrubbed instant
 * stay; otherwise the view starts afresh at the running present.
 */
export function showSelected(keepView: boolean): void {
  const mission = findMission(state.selectedMissionId);
  if (!mission) return;
  const plot = thePlot();
  const points = state.trajectoryCache.get(mission.id);
  if (!points) {
    plot?.setMissionLoading(mission);
    showSeries([]);
    renderDetail(mission, []);
    renderFreshness();
    return;
  }
  const moon = state.trajectoryCache.get(moonKey(mission.id)) ?? [];
  // The time bar first: it tells the plot which instant the new frame draws.
  if (keepView) {
    updateSeries(points);
    plot?.updateData(mission, points, moon);
  } else {
    showSeries(points);
    plot?.setData(mission, points, moon);
  }
  plot?.setFlight(state.trajectoryCache.get(flightKey(mission.id)) ?? []);
  renderDetail(mission, points);
  // The badge weighs whether the selected mission's samples reach the present.
  renderFreshness();
}

/** Selects a mission of the catalogue; an id it does not have only clears the choice of what to draw. */
export function selectMission(id: string): void {
  state.selectedMissionId = id;
  showSelected(false);
  loadSelectedFlight();
}
