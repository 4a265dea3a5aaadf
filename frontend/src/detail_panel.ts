// The detail panel: a mission's overview, current state, DSN contacts, crew
// and timeline. Rendering replaces the content and never changes whether the
// panel is shown; only the Details button shows it.

import {
  escapeHtml,
  formatCountdown,
  formatDistance,
  withAu,
  formatDuration,
  formatElapsed,
  formatLightTime,
  formatSpeed,
  statusColor,
  statusLabel,
} from './format';
import { formatInstantIn } from './clock_zone';
import { dataEdgeText, isFailing } from './freshness';
import {
  accelerationMagnitude,
  centreName,
  dsnContactsFor,
  effectiveMilestoneStatus,
  latestSample,
  milestoneTimeMs,
  sampleDistanceKm,
  samplesCoverage,
  sampleTimesOf,
  shownStatus,
} from './mission_model';
import { measuredOneWaySeconds, oneWayLightTimeAt } from './light_time';
import { state } from './page_state';
import { thePlot } from './plot_controller';
import type { DsnStatus, Milestone, Mission, TrajectoryPoint } from './records';
import { nowMs } from './time';
import { viewChanged } from './view_change';
import { parseViewFragment } from './view_link';

const SWIPE_CLOSE_PX = 40;

/**
 * A link address the page may open: only absolute http(s) addresses; any
 * other scheme (javascript:, data:, ...) in a catalogue is shown as no link.
 */
export function safeLinkUrl(url: string | null | undefined): string | null {
  if (typeof url !== 'string' || url === '') return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

function section(label: string, body: string): string {
  return `<div class="detail-section"><div class="detail-label">${label}</div>${body}</div>`;
}

function stat(label: string, value: string): string {
  return `<div class="stat"><span class="stat-label">${label}</span><span class="stat-value">${value}</span></div>`;
}

/** The signal delay now, with the DSN's measured figure under it when a dish reports one. */
function signalDelayTile(
  mission: Mission,
  samples: readonly TrajectoryPoint[],
  contacts: ReturnType<typeof dsnContactsFor>,
): string | null {
  const oneWay = oneWayLightTimeAt(mission, samples, sampleTimesOf(samples), nowMs());
  if (oneWay === null) return null;
  const measured = measuredOneWaySeconds(contacts);
  const note = measured === null ? '' : `<span class="stat-note">measured ${formatLightTime(measured)}</span>`;
  return stat('Signal delay', `${formatLightTime(oneWay)}${note}`);
}

/**
 * A milestone's two clocks: when it happens at the spacecraft and when the
 * Earth hears of it, one light time later; null for a milestone without a
 * known instant. Outside the samples' span the light time is unknown.
 */
function milestoneClocks(mission: Mission, milestone: Milestone, samples: readonly TrajectoryPoint[]): string | null {
  const at = milestoneTimeMs(mission, milestone);
  if (at === null || !Number.isFinite(at)) return null;
  const oneWay = oneWayLightTimeAt(mission, samples, sampleTimesOf(samples), at);
  const earth =
    oneWay === null
      ? `<span class="clock-earth" title="No trajectory data at this instant">Heard on Earth —</span>`
      : `<span class="clock-earth">Heard on Earth ${formatInstantIn(at + oneWay * 1000)}</span>`;
  // Within the samples the moment can be drawn: the instant is a button that scrubs the plot to it.
  const times = sampleTimesOf(samples);
  const drawable = times.length >= 2 && at >= times[0]! && at <= times[times.length - 1]!;
  const craft = drawable
    ? `<button type="button" class="clock-craft timeline-jump" data-at-ms="${at}" title="Show this moment on the plot">At spacecraft ${formatInstantIn(at)}</button>`
    : `<span class="clock-craft">At spacecraft ${formatInstantIn(at)}</span>`;
  return `<div class="milestone-clocks">${craft}${earth}</div>`;
}

const TIMELINE_LOOK: Record<string, { className: string; icon: string }> = {
  completed: { className: 'milestone-completed', icon: '●' },
  in_progress: { className: 'milestone-active', icon: '◉' },
  upcoming: { className: 'milestone-upcoming', icon: '○' },
};

export function detailHtml(
  mission: Mission,
  samples: readonly TrajectoryPoint[],
  dsnStatus: DsnStatus | null,
  /** Why there are no samples, in plain text (outside text included), when there are none. */
  emptyNote: string | null = null,
): string {
  const status = shownStatus(mission, samples);
  const out: string[] = [];
  out.push(`<div class="detail-handle" id="detail-handle"><div class="detail-handle-bar"></div></div>`);
  out.push(
    `<div class="detail-header"><button class="detail-back" id="detail-back-btn" aria-label="Close details">&larr;</button>` +
      `<h2 class="detail-name">${escapeHtml(mission.name)}</h2>` +
      `<span class="detail-status" style="color:${statusColor(status)}">${escapeHtml(statusLabel(status))}</span></div>`,
  );

  let overview = `<p class="detail-desc">${escapeHtml(mission.description)}</p>`;
  const link = safeLinkUrl(mission.info_url);
  if (link) {
    overview += `<a class="detail-link" href="${escapeHtml(link)}" target="_blank" rel="noopener noreferrer">Mission Info &rarr;</a>`;
  }
  out.push(section('Overview', overview));

  const sample = latestSample(samples);
  // Outside the samples' span the figures are the nearest sample's, and are headed so.
  const coverage = samplesCoverage(samples);
  const edge = dataEdgeText(coverage);
  if (sample) {
    const tiles = [
      stat(`Distance (${centreName(mission)})`, withAu(formatDistance(sampleDistanceKm(sample)), sampleDistanceKm(sample))),
      stat('Velocity', formatSpeed(sample.speed_km_s)),
    ];
    const accel = sample.acceleration_km_s2;
    if (accel !== null && accel !== undefined) {
      tiles.push(stat(accel >= 0 ? 'Accel' : 'Decel', accelerationMagnitude(accel)));
    }
    if (status === 'active') tiles.push(stat('MET', formatElapsed(mission.launch_date)));
    const mkm = (v: number): string => (v / 1e6).toFixed(1);
    tiles.push(stat('Position', `${mkm(sample.x)}, ${mkm(sample.y)}, ${mkm(sample.z)} M km`));
    const delay = signalDelayTile(mission, samples, dsnContactsFor(mission, dsnStatus));
    if (delay) tiles.push(delay);
    if (edge === null) {
      out.push(section('Current State', `<div class="stats-grid">${tiles.join('')}</div>`));
    } else {
      out.push(
        section(
          coverage.kind === 'ended' ? 'Last Sample' : 'First Sample',
          `<p class="data-edge-note">${edge}</p><div class="stats-grid">${tiles.join('')}</div>`,
        ),
      );
    }
  } else {
    const note = emptyNote ? `<p class="data-edge-note">${escapeHtml(emptyNote)}</p>` : '';
    out.push(
      section(
        'Current State',
        `<p style="color:var(--text-dim)">Trajectory data unavailable for this mission.</p>${note}`,
      ),
    );
  }

  const contacts = dsnContactsFor(mission, dsnStatus);
  if (contacts.length > 0) {
    const rows = contacts
      .map((c) => {
        const rtlt =
          typeof c.rtltSeconds === 'number' && c.rtltSeconds !== 0 ? formatDuration(c.rtltSeconds) : '—';
        return (
          `<div class="dsn-detail-row"><span class="dsn-detail-dish">${escapeHtml(c.dish)}</span>` +
          `<span>${escapeHtml(c.station)}</span><span>${rtlt}</span></div>`
        );
      })
      .join('');
    out.push(section('DSN Contacts', rows));
  }

  const crew = mission.crew ?? [];
  if (crew.length > 0) {
    const cards = crew
      .map(
        (c) =>
          `<div class="crew-card"><div class="crew-name">${escapeHtml(c.name)}</div>` +
          `<div class="crew-role">${escapeHtml(c.role)}</div>` +
          `<div class="crew-agency">${escapeHtml(c.agency)} · ${escapeHtml(c.nationality)}</div>` +
          `<div class="crew-bio">${escapeHtml(c.bio)}</div></div>`,
      )
      .join('');
    out.push(
      `<div class="detail-section"><div class="detail-label"><button type="button" class="crew-toggle" data-toggle="crew-list" aria-expanded="false" aria-controls="crew-list">` +
        `Crew <span class="toggle-arrow" aria-hidden="true">&#9654;</span></button></div>` +
        `<div class="crew-grid collapsed" id="crew-list">${cards}</div></div>`,
    );
  }

  const milestones = mission.milestones ?? [];
  if (milestones.length > 0) {
    const items = milestones
      .map((m) => {
        const status = effectiveMilestoneStatus(mission, m);
        // Own entries only: a status such as "constructor" must not find Object's members.
        const look = Object.hasOwn(TIMELINE_LOOK, status) ? TIMELINE_LOOK[status]! : TIMELINE_LOOK['upcoming']!;
        const countdown =
          status === 'upcoming' ? formatCountdown(mission.launch_date, m.met_seconds, m.date) : null;
        return (
          `<div class="timeline-item ${look.className}"><span class="timeline-icon">${look.icon}</span>` +
          `<div class="timeline-content"><div class="timeline-name">${escapeHtml(m.name)}` +
          (countdown ? `<span class="milestone-countdown">T-${countdown}</span>` : '') +
          `</div><div class="timeline-desc">${escapeHtml(m.description)}</div>` +
          (milestoneClocks(mission, m, samples) ?? '') +
          `</div></div>`
        );
      })
      .join('');
    out.push(section('Timeline', `<div class="timeline">${items}</div>`));
  }

  return out.join('');
}

function panel(): HTMLElement | null {
  return document.getElementById('detail-panel');
}

/** Why the selected mission has no samples, when the host's report says: Horizons' own error text. */
function emptyNoteFromStatus(): string | null {
  const horizons = state.serviceStatus?.status.horizons;
  if (!horizons || !horizons.configured || !isFailing(horizons)) return null;
  return horizons.error ? `Horizons unreachable: ${horizons.error}` : 'Horizons unreachable';
}

/** How to find the panel's focused control again once its content is rendered anew. */
function focusedSelector(el: HTMLElement): string | null {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || !el.contains(active)) return null;
  if (active.id) return `#${CSS.escape(active.id)}`;
  const cls = ['crew-toggle', 'detail-link'].find((c) => active.classList.contains(c));
  return cls ? `.${cls}` : null;
}

// What a click on a timeline entry does with its instant; the time bar sets it.
let onMilestoneChosen: ((atMs: number) => void) | null = null;

export function onTimelineChoice(handler: (atMs: number) => void): void {
  onMilestoneChosen = handler;
}

/** Replaces the panel's content with the mission's details. */
export function renderDetail(mission: Mission, samples: readonly TrajectoryPoint[]): void {
  const el = panel();
  if (!el) return;
  const focused = focusedSelector(el);
  el.innerHTML = detailHtml(mission, samples, state.latestDsnStatus, samples.length === 0 ? emptyNoteFromStatus() : null);
  if (focused) el.querySelector<HTMLElement>(focused)?.focus({ preventScroll: true });

  el.querySelector('#detail-back-btn')?.addEventListener('click', (e) => {
    e.preventDefault();
    e.stopPropagation();
    hideDetail();
  });

  const handle = el.querySelector<HTMLElement>('#detail-handle');
  if (handle) {
    let touchStartX = 0;
    handle.addEventListener('touchstart', (e) => {
      const t = e.touches[0];
      if (t) touchStartX = t.clientX;
    });
    handle.addEventListener('touchend', (e) => {
      const t = e.changedTouches[0];
      if (t && t.clientX - touchStartX > SWIPE_CLOSE_PX) hideDetail();
    });
    handle.addEventListener('click', () => hideDetail());
  }

  // A click anywhere on a timeline entry with a drawable moment scrubs to it; its button is the keyboard's way.
  el.querySelectorAll<HTMLElement>('.timeline-item').forEach((item) => {
    const jump = item.querySelector<HTMLElement>('.timeline-jump');
    if (!jump) return;
    item.addEventListener('click', () => onMilestoneChosen?.(Number(jump.dataset['atMs'])));
  });

  el.querySelectorAll<HTMLElement>('.crew-toggle').forEach((label) => {
    label.addEventListener('click', () => {
      const targetId = label.dataset['toggle'];
      const grid = targetId ? document.getElementById(targetId) : null;
      if (grid) {
        const open = grid.classList.toggle('collapsed') === false;
        label.setAttribute('aria-expanded', String(open));
      }
      label.querySelector('.toggle-arrow')?.classList.toggle('open');
    });
  });
}

export function isDetailVisible(): boolean {
  return panel()?.classList.contains('visible') ?? false;
}

/**
 * The slid-out panel is inert as well as out of sight: its buttons and link
 * can take neither focus nor clicks until it slides in again.
 */
function setDetailShown(el: HTMLElement, shown: boolean): void {
  el.classList.toggle('visible', shown);
  el.inert = !shown;
  coverBehindPanel(shown);
}

/**
 * What the open panel lies over can take neither focus nor clicks: on the
 * desktop the sidebar (the panel is wider), on narrow screens, where the
 * panel is a sheet over most of the screen, everything else. On the desktop
 * the panel also covers the canvas's right edge: the time bar and the plot's
 * time stamp end left of it.
 */
function coverBehindPanel(open: boolean): void {
  const el = panel();
  const plot = document.getElementById('trajectory-panel');
  const sheet = open && el !== null && getComputedStyle(el).position === 'fixed';
  const sidebar = document.getElementById('sidebar');
  if (sidebar) sidebar.inert = open;
  const header = document.querySelector('header');
  if (header) header.inert = sheet;
  if (plot) plot.inert = sheet;
  let coveredPx = 0;
  const main = el?.parentElement;
  if (open && !sheet && el && plot && main) {
    // Where the panel's left edge lies once it has slid in (its transform does not count).
    const panelLeft = main.getBoundingClientRect().right - el.offsetWidth;
    coveredPx = Math.max(0, Math.ceil(plot.getBoundingClientRect().right - panelLeft));
  }
  plot?.style.setProperty('--covered-right', `${coveredPx}px`);
  thePlot()?.setCoveredRight(coveredPx);
}

// The panel's history entry: the browser's back action closes the panel, and
// closing it otherwise takes the entry back, so that the history is as before.
const PANEL_ENTRY = 'detail-panel';
// A step back asked for by closing, whose arrival must not close a panel opened again meanwhile.
let stepBackPending = false;

/** Whether the history's current entry is the one the panel added. */
export function onPanelEntry(): boolean {
  const entry: unknown = history.state;
  return typeof entry === 'object' && entry !== null && (entry as { view?: unknown }).view === PANEL_ENTRY;
}

/** Where focus goes when the panel closes: the Details button that opened it, else the selected card. */
function focusOpener(): void {
  const list = document.getElementById('mission-list');
  const target =
    list?.querySelector<HTMLElement>('.card-details-btn') ?? list?.querySelector<HTMLElement>('.mission-card.selected .card-select');
  target?.focus({ preventScroll: true });
}

/**
 * Slides the panel out. Focus inside it goes back to the Details button. Only
 * a close by the browser's back action (`byHistory`) leaves the panel's
 * history entry to the browser; any other close steps back over it.
 */
export function hideDetail(byHistory = false): void {
  const el = panel();
  if (!el || !isDetailVisible()) return;
  const active = document.activeElement;
  const hadFocus = active === null || active === document.body || el.contains(active);
  setDetailShown(el, false);
  viewChanged();
  if (hadFocus) focusOpener();
  if (!byHistory && onPanelEntry()) {
    stepBackPending = true;
    history.back();
  }
}

/**
 * Slides the panel in and moves focus to its close button; opened by the
 * user it adds one history entry, opened for an address the user went to
 * (`addEntry` false) it stays on that address's entry.
 */
export function showDetail(addEntry = true): void {
  const el = panel();
  if (!el) return;
  // Hidden, the panel's figures that follow the clock are left alone; they
  // are brought up to date as it opens.
  const mission = state.missionList.find((m) => m.id === state.selectedMissionId);
  if (mission && !isDetailVisible()) renderDetail(mission, state.trajectoryCache.get(mission.id) ?? []);
  setDetailShown(el, true);
  el.querySelector<HTMLElement>('#detail-back-btn')?.focus({ preventScroll: true });
  if (addEntry && (!onPanelEntry() || stepBackPending)) history.pushState({ view: PANEL_ENTRY }, '');
  viewChanged();
}

/** Whether this step through the history is the one closing the panel took; it is then used up. */
export function takeOwnHistoryStep(): boolean {
  if (!stepBackPending) return false;
  stepBackPending = false;
  return true;
}

/**
 * A reload keeps the history entry of a panel that is closed now: it becomes
 * a plain one, unless the address asks for the panel, which start-up opens
 * again on this same entry.
 */
export function forgetStalePanelEntry(): void {
  if (onPanelEntry() && !parseViewFragment(location.hash).details) history.replaceState(null, '');
}

/** A change of layout (the narrow form) changes what the open panel covers. */
export function followLayout(): void {
  coverBehindPanel(isDetailVisible());
}
