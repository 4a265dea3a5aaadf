// Keeps the page's address and title in step with the view: the address's
// fragment records the selected mission, the scrubbed instant and whether
// Details is open, replacing the current history entry (only Details adds
// one); the title names the mission. At start-up the address says which view
// to restore.

import { isDetailVisible } from './detail_panel';
import { findMission, state } from './page_state';
import { nowMs } from './time';
import { scrubbedInstant } from './time_bar';
import { onViewChange } from './view_change';
import { pageTitle, parseViewFragment, viewFragment, type LinkedView } from './view_link';

// Browsers throttle an entry rewritten many times a second (a drag of the
// bar): one write at most this often, the last change written when it ends.
const WRITE_SPACING_MS = 250;
let lastWriteMs = -Infinity;
let trailing: ReturnType<typeof setTimeout> | null = null;

function writeAddress(): void {
  trailing = null;
  lastWriteMs = nowMs();
  const fragment = viewFragment({
    missionId: findMission(state.selectedMissionId)?.id ?? null,
    atMs: scrubbedInstant(),
    details: isDetailVisible(),
  });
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

/** Follows every change of the view, and the browser's back and forward steps. */
export function keepAddress(): void {
  onViewChange(recordView);
  window.addEventListener('popstate', recordView);
}
