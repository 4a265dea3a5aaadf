// How current the data is, on the page: the header badge, the DSN drawer's
// head and the plot's text for a mission without samples. Decisions and
// texts come from freshness.ts; the host's report is in the page state.

import { announce } from './announce';
import { dsnTimeText } from './dsn_panel';
import { escapeHtml } from './format';
import { badgeFor, connectionNews, dsnStamp, emptyPlotText, hostNowMs, isFailing, statusReading, type BadgeState } from './freshness';
import { samplesCoverage } from './mission_model';
import { findMission, state } from './page_state';
import { thePlot } from './plot_controller';
import type { Mission, ServiceStatus } from './records';
import { nowMs } from './time';

/** Takes a report from the host, reckoning the page clock's offset from the host's at its arrival. */
export function takeServiceStatus(status: ServiceStatus): void {
  state.serviceStatus = statusReading(status, nowMs());
}

/** Writes a text only when it differs: an unchanged text costs no layout, and a live region no announcement. */
function setText(element: Element, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

function setAttr(element: Element, name: string, value: string): void {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// The badge's state when it was last rendered; null before the first time.
let shownBadgeState: BadgeState | null = null;

function renderBadge(): void {
  const badge = document.querySelector('.live-badge');
  if (!badge) return;
  const selected = findMission(state.selectedMissionId);
  const result = badgeFor(
    state.serviceStatus,
    nowMs(),
    selected ? samplesCoverage(state.trajectoryCache.get(selected.id)) : null,
  );
  setText(badge, result.text);
  setAttr(badge, 'aria-label', result.label);
  badge.classList.toggle('badge-stale', result.state === 'stale');
  badge.classList.toggle('badge-offline', result.state === 'offline');
  const news = connectionNews(shownBadgeState, result);
  shownBadgeState = result.state;
  if (news) announce(news);
}

function renderDsnHead(): void {
  const reading = state.serviceStatus;
  const snapshot = state.latestDsnStatus;
  const dsn = reading?.status.dsn ?? null;
  const stamp = dsnStamp(dsn, hostNowMs(reading, nowMs()), snapshot ? dsnTimeText(snapshot.timestamp) : '');
  const el = document.getElementById('dsn-timestamp');
  if (el) {
    setText(el, stamp.text);
    el.classList.toggle('dsn-feed-down', stamp.down);
  }
  // The feed's own error text, inside the drawer.
  const note = document.getElementById('dsn-feed-note');
  const error = dsn && dsn.configured && isFailing(dsn) ? dsn.error : null;
  const html = error ? `Feed error: ${escapeHtml(error)}` : '';
  if (note && html !== feedNoteHtml) {
    note.innerHTML = html;
    note.hidden = html === '';
    feedNoteHtml = html;
  }
}

// The markup last written into the drawer's error note.
let feedNoteHtml = '';

/** Brings the badge and the DSN drawer's head in line with the report, the samples and the clock. */
export function renderFreshness(): void {
  renderBadge();
  renderDsnHead();
  // A plot with nothing to draw says why, and the reason may have changed.
  const selected = findMission(state.selectedMissionId);
  if (selected && !state.trajectoryCache.has(selected.id)) thePlot()?.showChanges();
}

/** The plot's text for a mission without samples. */
export function plotEmptyText(mission: Mission): string {
  const reading = state.serviceStatus;
  return emptyPlotText(reading?.status.horizons ?? null, hostNowMs(reading, nowMs()), state.answers.get(mission.id));
}
