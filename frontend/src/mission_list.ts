// The sidebar's mission list: one card per catalogue mission, re-rendered
// whole from the page state whenever anything it shows may have changed.

import { showDetail } from './detail_panel';
import { formatElapsed } from './format';
import { missionCardHtml } from './mission_cards';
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

/** Updates the mission clocks in place: the n-th clock belongs to the n-th active mission. */
export function refreshMissionClocks(): void {
  const clocks = document.querySelectorAll('#mission-list .card-met');
  const active = state.missionList.filter((m) => m.status === 'active');
  clocks.forEach((clock, n) => {
    const mission = active[n];
    if (mission) clock.textContent = formatElapsed(mission.launch_date);
  });
}
