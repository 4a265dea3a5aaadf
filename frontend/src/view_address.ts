// Keeps the page's address and title in step with the view: the address's
// fragment records the selected mission, the scrubbed instant and whether
// Details is open, replacing the current history entry (only Details adds
// one); the title names the mission. At start-up the address says which view
// to restore, and later the page follows an address the user edits or steps
// back and forth to.

import { hideDetail, isDetailVisible, onPanelEntry, showDetail, takeOwnHistoryStep } from './detail_panel';
import { chooseMission } from './mission_list';
import { findMission, state } from './page_state';
import { nowMs } from './time';
import { goLive, restoreInstant, scrubbedInstant, stopPlayback } from './time_bar';
import { onViewChange } from './view_change';
import { pageTitle, parseViewFragment, viewFragment, type LinkedView } from './view_link';

// Browsers throttle an entry rewritten many times a second (a drag of the
// bar): one write at most this often, the last change written when it ends.
const WRITE_SPACING_MS = 250;
let lastWriteMs = -Infinity;
let trailing: ReturnType<typeof setTimeout> | null = null;
// The fragment the page wrote last, and the one it is following (until the
// view next changes by other means): an address event bringing either brings
// nothing new. The browser may announce one step twice (popstate, then
// hashchange), after the page rewrote the address in between.
let known: string | null = null;
let followed: string | null = null;
let following = false;

function writeAddress(): void {
  trailing = null;
  lastWriteMs = nowMs();
  const fragment = viewFragment({
    missionId: findMission(state.selectedMissionId)?.id ?? null,
    atMs: scrubbedInstant(),
    details: isDetailVisible(),
  });
  known = fragment;
  if (!following) followed = null;
  if (fragment === location.hash) return;
  // The entry's state (Details' own entry) stays as it is.
  history.replaceState(history.state, '', fragment === '' ? `${location.pathname}${location.search}` : fragment);
}

/** Brings title and address in line with the view now (the address at most every 250 ms). */
export function recordView(): void {
  document.title = pageTitle(findMission(state.selectedMissionId)?.name ?? null);
  if (trailing !== null) return;
  const wait = lastWriteMs + WRITE_SPACING_MS - nowMs();
  if (wait <= 0) writeAddress();
  else trailing = setTimeout(writeAddress, wait);
}

/** The view the address asked for when the page was loaded. */
export function linkedView(): LinkedView {
  return parseViewFragment(location.hash);
}

/**
 * Shows the view of an address the user went to: a fragment edited in the
 * address bar, or an entry stepped to with back or forward. Nothing is added
 * to the history. A fragment naming no mission of the catalogue changes
 * nothing, and the address goes back to the view shown.
 */
export function followAddress(fragment: string = location.hash): void {
  // Before the catalogue has come, start-up reads the address itself.
  if (state.missionList.length === 0) return;
  if (fragment === known || fragment === followed) return;
  known = fragment;
  followed = fragment;
  const view = parseViewFragment(fragment);
  const mission = findMission(view.missionId);
  following = true;
  try {
    if (mission) {
      stopPlayback();
      if (view.atMs !== null) restoreInstant(mission.id, view.atMs);
      if (mission.id !== state.selectedMissionId) chooseMission(mission.id);
      else if (view.atMs === null && scrubbedInstant() !== null) goLive();
      if (view.details && !isDetailVisible()) showDetail(false);
      else if (!view.details && isDetailVisible()) hideDetail(true);
    }
    recordView();
  } finally {
    following = false;
  }
}

/**
 * A step through the history: the one closing the panel took keeps the view;
 * any other is followed. Stepping off the panel's own entry closes the panel
 * even where the address was not yet rewritten to say it was open.
 */
function onHistoryStep(): void {
  if (takeOwnHistoryStep()) {
    // The entry stepped back to may still hold the view from before the panel opened.
    known = location.hash;
    recordView();
    return;
  }
  const fragment = location.hash;
  followAddress(fragment);
  if (isDetailVisible() && !onPanelEntry() && !parseViewFragment(fragment).details) hideDetail(true);
}

/** Follows every change of the view, and the addresses the user goes to. */
export function keepAddress(): void {
  onViewChange(recordView);
  window.addEventListener('popstate', onHistoryStep);
  // The fragment navigated to: by the time the event comes, the page may already have rewritten the address.
  window.addEventListener('hashchange', (e) => followAddress(new URL(e.newURL).hash));
}
