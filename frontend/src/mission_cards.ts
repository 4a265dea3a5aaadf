// Markup of one mission card. Every record text goes through escapeHtml;
// texts built by the formatting functions from numbers go in as they are.

import {
  escapeHtml,
  formatCountdown,
  formatDistance,
  formatDuration,
  formatElapsed,
  formatSpeed,
  statusColor,
  withAu,
  statusLabel,
} from './format';
import { dataEdgeText } from './freshness';
import {
  accelerationMagnitude,
  centreName,
  dsnContactsFor,
  latestSample,
  nextMilestone,
  sampleDistanceKm,
  samplesCoverage,
  shownStatus,
} from './mission_model';
import type { DsnStatus, Mission, TrajectoryPoint } from './records';
import { distanceToEarthKm, seriesCentre } from './light_time';
import { parseInstantMs } from './time';

export interface CardContext {
  samples: readonly TrajectoryPoint[] | undefined;
  selected: boolean;
  dsnStatus: DsnStatus | null;
  /** The list's one Tab stop: arrows move between the cards from there. */
  tabStop?: boolean;
}

/**
 * What decides a card's look beyond its texts: the status it shows and where
 * the present lies against its samples. A change means the card is re-rendered.
 */
export function cardLook(mission: Mission, samples: readonly TrajectoryPoint[] | undefined): string {
  return `${shownStatus(mission, samples)}|${samplesCoverage(samples).kind}`;
}

export function missionCardHtml(mission: Mission, ctx: CardContext): string {
  const parts: string[] = [];
  const status = shownStatus(mission, ctx.samples);
  // The name row is the card's button: its name is the mission's and its status, and it says which card is chosen.
  parts.push(
    `<button type="button" class="card-header card-select" tabindex="${ctx.tabStop ? 0 : -1}"` +
      `${ctx.selected ? ' aria-current="true"' : ''}>` +
      `<span class="name">${escapeHtml(mission.name)}</span>` +
      `<span class="status" style="color:${statusColor(status)}">${escapeHtml(statusLabel(status))}</span></button>`,
  );
  parts.push(`<div class="card-destination">${escapeHtml(mission.destination)}</div>`);

  // Outside its samples' span a mission has no figures for the present: the card says where the data stops.
  const edge = dataEdgeText(samplesCoverage(ctx.samples));
  const sample = ctx.samples && edge === null ? latestSample(ctx.samples) : null;
  if (edge !== null) {
    parts.push(`<div class="card-data-edge">${edge}</div>`);
  } else if (sample) {
    const centreKm = sampleDistanceKm(sample);
    let metrics = `<span>${withAu(`${formatDistance(centreKm)} from ${centreName(mission)}`, centreKm)}</span>`;
    // About the Sun, the distance the signal crosses too.
    if (seriesCentre(mission) === 'sun') {
      const earthKm = distanceToEarthKm('sun', sample.x, sample.y, sample.z, parseInstantMs(sample.timestamp));
      if (Number.isFinite(earthKm)) metrics += `<span>${withAu(`${formatDistance(earthKm)} from Earth`, earthKm)}</span>`;
    }
    metrics += `<span>${formatSpeed(sample.speed_km_s)}</span>`;
    const accel = sample.acceleration_km_s2;
    if (accel !== null && accel !== undefined) {
      const positive = accel >= 0;
      metrics += `<span class="${positive ? 'accel-positive' : 'accel-negative'}">${positive ? 'accel' : 'decel'}: ${accelerationMagnitude(accel)}</span>`;
    }
    parts.push(`<div class="card-metrics">${metrics}</div>`);
  }

  if (status === 'active') {
    parts.push(`<div class="card-met">${formatElapsed(mission.launch_date)}</div>`);
  }

  const contacts = dsnContactsFor(mission, ctx.dsnStatus);
  const first = contacts[0];
  if (first) {
    let line = `DSN: ${escapeHtml(first.station)} ${escapeHtml(first.dish)}`;
    if (contacts.length > 1) line += ` +${contacts.length - 1}`;
    if (typeof first.rtltSeconds === 'number' && first.rtltSeconds !== 0) {
      line += ` · ${formatDuration(first.rtltSeconds)} RTLT`;
    }
    parts.push(`<div class="card-dsn">${line}</div>`);
  }

  const next = nextMilestone(mission);
  if (next) {
    const countdown = formatCountdown(mission.launch_date, next.met_seconds, next.date);
    parts.push(
      `<div class="card-milestone">Next: ${escapeHtml(next.name)}` +
        (countdown ? ` <span class="milestone-countdown">T-${countdown}</span>` : '') +
        `</div>`,
    );
  }

  if (ctx.selected) {
    parts.push(`<button type="button" class="card-details-btn" aria-controls="detail-panel">Details &#9654;</button>`);
  }

  return (
    `<div class="mission-card${ctx.selected ? ' selected' : ''}" data-id="${escapeHtml(mission.id)}" role="listitem">` +
    parts.join('') +
    `</div>`
  );
}
