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
  statusLabel,
} from './format';
import {
  accelerationMagnitude,
  centreName,
  dsnContactsFor,
  latestSample,
  nextMilestone,
  sampleDistanceKm,
} from './mission_model';
import type { DsnStatus, Mission, TrajectoryPoint } from './records';

export interface CardContext {
  samples: readonly TrajectoryPoint[] | undefined;
  selected: boolean;
  dsnStatus: DsnStatus | null;
}

export function missionCardHtml(mission: Mission, ctx: CardContext): string {
  const parts: string[] = [];
  parts.push(
    `<div class="card-header"><span class="name">${escapeHtml(mission.name)}</span>` +
      `<span class="status" style="color:${statusColor(mission.status)}">${escapeHtml(statusLabel(mission.status))}</span></div>`,
  );
  parts.push(`<div class="card-destination">${escapeHtml(mission.destination)}</div>`);

  const sample = ctx.samples ? latestSample(ctx.samples) : null;
  if (sample) {
    let metrics =
      `<span>${formatDistance(sampleDistanceKm(sample))} from ${centreName(mission)}</span>` +
      `<span>${formatSpeed(sample.speed_km_s)}</span>`;
    const accel = sample.acceleration_km_s2;
    if (accel !== null && accel !== undefined) {
      const positive = accel >= 0;
      metrics += `<span class="${positive ? 'accel-positive' : 'accel-negative'}">${positive ? 'accel' : 'decel'}: ${accelerationMagnitude(accel)}</span>`;
    }
    parts.push(`<div class="card-metrics">${metrics}</div>`);
  }

  if (mission.status === 'active') {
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

  if (ctx.selected) parts.push(`<button class="card-details-btn">Details &#9654;</button>`);

  return (
    `<div class="mission-card${ctx.selected ? ' selected' : ''}" data-id="${escapeHtml(mission.id)}">` +
    parts.join('') +
    `</div>`
  );
}
