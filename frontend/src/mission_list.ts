// The sidebar's mission list: one card per catalogue mission, re-rendered
// whole from the page state whenever anything it shows may have changed.

import { showDetail } from './detail_panel';
import { formatCountdown, formatElapsed } from './format';
import { cardLook, missionCardHtml } from './mission_cards';
import { nextMilestone } from './mission_model';
import { findMission, state } from './page_state';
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
    selectMission(id);
    renderMissionList();
  });
}

// Each rendered card's look (see cardLook), by mission id.
const renderedLooks = new Map<string, string>();

// The list element and the markup last written into it, clocks left out
// (refreshMissionClocks keeps those current in place).
let renderedList: HTMLElement | null = null;
let renderedHtml = '';

const CLOCK_TEXTS = /(<div class="card-met">|<span class="milestone-countdown">)[^<]*/g;

function withoutClocks(html: string): string {
  return html.replace(CLOCK_TEXTS, '$1');
}

export function renderMissionList(): void {
  const list = document.getElementById('mission-list');
  if (!list) return;
  bindClicks(list);
  renderedLooks.clear();
  const html = state.missionList
    .map((mission) => {
      const samples = state.trajectoryCache.get(mission.id);
      renderedLooks.set(mission.id, cardLook(mission, samples));
      return missionCardHtml(mission, {
        samples,
        selected: mission.id === state.selectedMissionId,
        dsnStatus: state.latestDsnStatus,
      });
    })
    .join('');
  // The same cards again (a DSN snapshot that changes none of them, mostly)
  // cost no layout or paint, and keyboard focus stays where it was.
  const unclocked = withoutClocks(html);
  if (list === renderedList && unclocked === renderedHtml) {
    // A countdown may count to a new instant of the same milestone.
    refreshMissionClocks();
    return;
  }
  list.innerHTML = html;
  renderedList = list;
  renderedHtml = unclocked;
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
 * Updates the mission clocks and the cards' countdowns in place. A card
 * whose look has changed (its last milestone passed, its samples ran out)
 * or whose countdown's milestone has come re-renders the list, which then
 * shows the new state and names the next milestone.
 */
export function refreshMissionClocks(): void {
  for (const card of document.querySelectorAll<HTMLElement>('#mission-list .mission-card[data-id]')) {
    const mission = findMission(card.dataset['id']);
    if (!mission) continue;
    if (renderedLooks.get(mission.id) !== cardLook(mission, state.trajectoryCache.get(mission.id))) {
      renderMissionList();
      return;
    }
    const clock = card.querySelector('.card-met');
    if (clock) setText(clock, formatElapsed(mission.launch_date));
    const countdown = card.querySelector('.milestone-countdown');
    if (!countdown) continue;
    const next = nextMilestone(mission);
    const text = next ? formatCountdown(mission.launch_date, next.met_seconds, next.date) : null;
    const sameMilestone = next !== null && countdown.parentElement?.textContent?.startsWith(`Next: ${next.name} `);
    if (text === null || !sameMilestone) {
      renderMissionList();
      return;
    }
    setText(countdown, `T-${text}`);
  }
}
