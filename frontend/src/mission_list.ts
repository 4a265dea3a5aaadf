// The sidebar's mission list: one card per catalogue mission, re-rendered
// whole from the page state whenever anything it shows may have changed.

import { announce } from './announce';
import { showDetail } from './detail_panel';
import { formatCountdown, formatElapsed } from './format';
import { cardLook, missionCardHtml } from './mission_cards';
import { nextMilestone } from './mission_model';
import { findMission, state } from './page_state';
import type { DsnStatus, Mission } from './records';
import { selectMission } from './selection';

const boundLists = new WeakSet<HTMLElement>();

// The card whose button is the list's Tab stop: the last one the keyboard
// reached, else the selected one, else the first.
let tabStopId: string | null = null;

/** A mission chosen by the user (click, Enter or Space on a card, or a request from the host). */
export function chooseMission(id: string): void {
  const changed = id !== state.selectedMissionId;
  selectMission(id);
  tabStopId = id;
  renderMissionList();
  const mission = findMission(id);
  if (changed && mission) announce(`${mission.name} selected`);
}

function cardButtons(list: HTMLElement): HTMLButtonElement[] {
  return [...list.querySelectorAll<HTMLButtonElement>('.mission-card[data-id] .card-select')];
}

/** Arrows, Home and End move between the cards' buttons; Enter and Space are the buttons' own. */
function onListKey(list: HTMLElement, e: KeyboardEvent): void {
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  const buttons = cardButtons(list);
  const at = buttons.findIndex((b) => b === e.target);
  if (at < 0) return;
  let to: number;
  switch (e.key) {
    case 'ArrowDown':
    case 'ArrowRight':
      to = Math.min(at + 1, buttons.length - 1);
      break;
    case 'ArrowUp':
    case 'ArrowLeft':
      to = Math.max(at - 1, 0);
      break;
    case 'Home':
      to = 0;
      break;
    case 'End':
      to = buttons.length - 1;
      break;
    default:
      return;
  }
  e.preventDefault();
  buttons[to]!.focus();
}

function bindList(list: HTMLElement): void {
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
    chooseMission(id);
  });
  list.addEventListener('keydown', (e) => onListKey(list, e));
  // The button the keyboard reached becomes the list's one Tab stop.
  list.addEventListener('focusin', (e) => {
    const target = e.target instanceof HTMLElement ? e.target : null;
    if (!target?.classList.contains('card-select')) return;
    tabStopId = target.closest<HTMLElement>('.mission-card[data-id]')?.dataset['id'] ?? null;
    for (const button of cardButtons(list)) button.tabIndex = button === target ? 0 : -1;
  });
}

/** Which of the list's controls has focus, to give it back after the list is rendered anew. */
function focusedControl(list: HTMLElement): { id: string; details: boolean } | null {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !list.contains(active)) return null;
  const id = active.closest<HTMLElement>('.mission-card[data-id]')?.dataset['id'];
  return id === undefined ? null : { id, details: active.classList.contains('card-details-btn') };
}

function cardOf(list: HTMLElement, id: string): HTMLElement | null {
  return [...list.querySelectorAll<HTMLElement>('.mission-card[data-id]')].find((c) => c.dataset['id'] === id) ?? null;
}

// Each rendered card's look (see cardLook), by mission id.
const renderedLooks = new Map<string, string>();

// The list element and the markup last written into it, clocks left out
// (refreshMissionClocks keeps those current in place).
let renderedList: HTMLElement | null = null;
let renderedHtml = '';

/** A rendered card's ticking texts, found once per rendering rather than every second. */
interface CardClocks {
  id: string;
  clock: Element | null;
  countdown: Element | null;
}
let renderedClocks: CardClocks[] = [];

const CLOCK_TEXTS = /(<div class="card-met">|<span class="milestone-countdown">)[^<]*/g;

function withoutClocks(html: string): string {
  return html.replace(CLOCK_TEXTS, '$1');
}

export function renderMissionList(): void {
  const list = document.getElementById('mission-list');
  if (!list) return;
  bindList(list);
  const focused = focusedControl(list);
  const missions = state.missionList;
  const tabStop =
    [tabStopId, state.selectedMissionId].find((id) => id !== null && missions.some((m) => m.id === id)) ??
    missions[0]?.id;
  renderedLooks.clear();
  const html = missions
    .map((mission) => {
      const samples = state.trajectoryCache.get(mission.id);
      renderedLooks.set(mission.id, cardLook(mission, samples));
      return missionCardHtml(mission, {
        samples,
        selected: mission.id === state.selectedMissionId,
        dsnStatus: state.latestDsnStatus,
        tabStop: mission.id === tabStop,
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
  renderedClocks = [...list.querySelectorAll<HTMLElement>('.mission-card[data-id]')].map((card) => ({
    id: card.dataset['id'] ?? '',
    clock: card.querySelector('.card-met'),
    countdown: card.querySelector('.milestone-countdown'),
  }));
  // Rendering replaced the cards: the keyboard stays where it was.
  if (focused) {
    const card = cardOf(list, focused.id);
    const control = card?.querySelector<HTMLElement>(focused.details ? '.card-details-btn' : '.card-select');
    (control ?? card?.querySelector<HTMLElement>('.card-select'))?.focus({ preventScroll: true });
  }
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
  for (const { id, clock, countdown } of renderedClocks) {
    const mission = findMission(id);
    if (!mission) continue;
    if (renderedLooks.get(mission.id) !== cardLook(mission, state.trajectoryCache.get(mission.id))) {
      renderMissionList();
      return;
    }
    if (clock) setText(clock, formatElapsed(mission.launch_date));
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
