// The sidebar's mission list: one card per catalogue mission, re-rendered
// whole from the page state whenever anything it shows may have changed.

import { showDetail } from './detail_panel';
import { formatCountdown, formatElapsed } from './format';
import { missionCardHtml } from './mission_cards';
import { nextMilestone } from './mission_model';
import { state } from './page_state';
import type { DsnStatus, Mission } from './records';
import { selectMission } from './selection';

const boundLists = new WeakSet<HTMLElement>();

function bindClicks(list: HTMLElement): void {
  if (boundLists.has(list)) return;
  boundLists.add(list);
  list.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target) return;
    if (target.closest('.card-details-btn')) {
      e.stopPropagation();
      showDetail();
      return;
    }
    const card = target.closest<HTMLElement>('.mission-card[data-id]');
    const id = card?.dataset['id'];
    if (id === undefined) return;
    void selectMission(id);
    renderMissionList();
  });
}

export function renderMissionList(): void {
  const list = document.getElementById('mission-list');
  if (!list) return;
  bindClicks(list);
  list.innerHTML = state.missionList
    .map((mission) =>
      missionCardHtml(mission, {
        samples: state.trajectoryCache.get(mission.id),
        selected: mission.id === state.selectedMissionId,
        dsnStatus: state.latestDsnStatus,
      }),
    )
    .join('');
}

export function setMissions(list: Mission[]): void {
  state.missionList = Array.isArray(list) ? list : [];
  renderMissionList();
}

export function setDsnStatus(status: DsnStatus): void {
  state.latestDsnStatus = status;
  if (state.missionList.length > 0) renderMissionList();
}

/** Writes a text only when it differs: an unchanged text costs no layout or paint. */
function setText(element: Element, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

/**
 * Updates the mission clocks and the cards' countdowns in place: the n-th
 * clock belongs to the n-th active mission. A countdown whose milestone has
 * come re-renders the list, which then names the next milestone.
 */
export function refreshMissionClocks(): void {
  const clocks = document.querySelectorAll('#mission-list .card-met');
  const active = state.missionList.filter((m) => m.status === 'active');
  clocks.forEach((clock, n) => {
    const mission = active[n];
    if (mission) setText(clock, formatElapsed(mission.launch_date));
  });
  for (const countdown of document.querySelectorAll('#mission-list .milestone-countdown')) {
    const id = countdown.closest<HTMLElement>('.mission-card[data-id]')?.dataset['id'];
    const mission = state.missionList.find((m) => m.id === id);
    const next = mission ? nextMilestone(mission) : null;
    const text = mission && next ? formatCountdown(mission.launch_date, next.met_seconds, next.date) : null;
    const sameMilestone = next !== null && countdown.parentElement?.textContent?.startsWith(`Next: ${next.name} `);
    if (text === null || !sameMilestone) {
      renderMissionList();
      return;
    }
    setText(countdown, `T-${text}`);
  }
}
