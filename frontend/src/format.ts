// The texts the page shows for numbers, dates and statuses.
//
// Rounding: Number.prototype.toFixed rounds the exact binary value to the
// nearest text with the given decimals, ties away from zero, and keeps
// trailing zeros: exactly the rule every figure here follows.

import { nowMs, parseInstantMs } from './time';

// A value the host wrote as null (it writes non-finite numbers so) shows as
// "NaN" instead of breaking the rendering of everything around it.
function fixed(value: number | null, decimals: number): string {
  return (typeof value === 'number' ? value : NaN).toFixed(decimals);
}

/** A whole number of at least two digits, as clocks write them. */
export function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/** 1.496e8 -> "149.6M km", 384400 -> "384K km", 12.5 -> "13 km". */
export function formatDistance(km: number): string {
  const a = Math.abs(km);
  if (a >= 1e9) return `${fixed(km / 1e9, 1)}B km`;
  if (a >= 1e6) return `${fixed(km / 1e6, 1)}M km`;
  if (a >= 1e3) return `${fixed(km / 1e3, 0)}K km`;
  return `${fixed(km, 0)} km`;
}

/** As formatDistance, with two decimals for millions and billions. */
export function formatDistancePrecise(km: number): string {
  const a = Math.abs(km);
  if (a >= 1e9) return `${fixed(km / 1e9, 2)}B km`;
  if (a >= 1e6) return `${fixed(km / 1e6, 2)}M km`;
  if (a >= 1e3) return `${fixed(km / 1e3, 0)}K km`;
  return `${fixed(km, 0)} km`;
}

/**
 * 500000 -> "500,000": digits grouped by threes without the engine's locale
 * tables, which would load a megabytes-large library into the web process
 * for one comma.
 */
export function groupThousands(n: number): string {
  if (!Number.isFinite(n)) return String(n);
  const [whole, fraction] = String(Math.abs(n)).split('.');
  const grouped = whole!.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${n < 0 ? '-' : ''}${grouped}${fraction !== undefined ? `.${fraction}` : ''}`;
}

/** One astronomical unit in km. */
const AU_KM = 149597870.7;

/** 2.244e8 -> "1.50 AU": two decimals, three significant figures from 10 AU. */
export function formatAu(km: number): string {
  const au = km / AU_KM;
  return `${au.toFixed(Math.abs(au) >= 100 ? 1 : 2)} AU`;
}

/** A distance text with the AU beside it beyond a tenth of one: "224.40M km (1.50 AU)". */
export function withAu(text: string, km: number): string {
  return Math.abs(km) >= 0.1 * AU_KM ? `${text} (${formatAu(km)})` : text;
}

/** 17.123 -> "17.12 km/s", 100 -> "100 km/s". */
export function formatSpeed(kmPerS: number): string {
  return `${fixed(kmPerS, kmPerS >= 100 ? 0 : 2)} km/s`;
}

/** 1500 -> "1.5 kbps", 2e6 -> "2.0 Mbps". */
export function formatDataRate(bps: number): string {
  if (bps >= 1e6) return `${fixed(bps / 1e6, 1)} Mbps`;
  if (bps >= 1e3) return `${fixed(bps / 1e3, 1)} kbps`;
  return `${fixed(bps, 0)} bps`;
}

/** 2.5 -> "2.50s", 90 -> "1m 30s", 3725 -> "1h 02m" (hours never fold into days). */
export function formatDuration(seconds: number): string {
  const s = seconds;
  if (s >= 3600) return `${Math.floor(s / 3600)}h ${pad2(Math.floor((s % 3600) / 60))}m`;
  if (s >= 60) return `${Math.floor(s / 60)}m ${pad2(Math.floor(s % 60))}s`;
  return `${fixed(s, 2)}s`;
}

/**
 * A light time as a clock reads it: 83645 -> "23h 14m 05s", 754 -> "12m 34s",
 * 1.2822 -> "1.28s". The unit is chosen before rounding down, as in
 * formatDuration; hours never fold into days.
 */
export function formatLightTime(seconds: number): string {
  const s = seconds;
  if (s >= 3600) {
    return `${Math.floor(s / 3600)}h ${pad2(Math.floor((s % 3600) / 60))}m ${pad2(Math.floor(s % 60))}s`;
  }
  if (s >= 60) return `${Math.floor(s / 60)}m ${pad2(Math.floor(s % 60))}s`;
  return `${fixed(s, 2)}s`;
}

/** An instant as the canvas's time stamp writes it: "2026-04-02 12:00:00 UTC" (seconds rounded down). */
export function formatUtcInstant(ms: number): string {
  if (!Number.isFinite(ms)) return '—';
  return `${new Date(Math.floor(ms / 1000) * 1000).toISOString().slice(0, 19).replace('T', ' ')} UTC`;
}

/** An instant's UTC date: "2026-04-11". */
export function formatUtcDate(ms: number): string {
  if (!Number.isFinite(ms)) return '—';
  return new Date(ms).toISOString().slice(0, 10);
}

/**
 * An instant's UTC time of day, "14:02 UTC" or with seconds "14:02:09 UTC",
 * with its date in front ("2026-04-11 22:35 UTC") when it falls on another
 * UTC day than the reference instant.
 */
export function formatUtcTimeOfDay(ms: number, referenceMs: number, withSeconds = false): string {
  if (!Number.isFinite(ms)) return '—';
  const d = new Date(ms);
  let text = `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
  if (withSeconds) text += `:${pad2(d.getUTCSeconds())}`;
  if (formatUtcDate(ms) !== formatUtcDate(referenceMs)) text = `${formatUtcDate(ms)} ${text}`;
  return `${text} UTC`;
}

/** Whole non-negative seconds as "hh:mm:ss", with "Nd " in front from one day on. */
export function formatClock(totalSeconds: number): string {
  const n = totalSeconds;
  const d = Math.floor(n / 86400);
  const h = Math.floor((n % 86400) / 3600);
  const m = Math.floor((n % 3600) / 60);
  const s = n % 60;
  const hms = `${pad2(h)}:${pad2(m)}:${pad2(s)}`;
  return d > 0 ? `${d}d ${hms}` : hms;
}

/** "T+" and the time since the date, or "T-" and the time to go. */
export function formatElapsed(dateText: string): string {
  const e = Math.floor((nowMs() - parseInstantMs(dateText)) / 1000);
  return e < 0 ? `T-${formatClock(-e)}` : `T+${formatClock(e)}`;
}

/**
 * Time to go until a milestone, without the "T-" (callers add it), or null
 * when the milestone has no time or its time has come.
 */
export function formatCountdown(
  launchDate: string,
  metSeconds: number | null | undefined,
  date: string | null | undefined,
): string | null {
  let targetMs: number;
  if (typeof date === 'string' && date !== '') targetMs = parseInstantMs(date);
  else if (metSeconds !== null && metSeconds !== undefined)
    targetMs = parseInstantMs(launchDate) + metSeconds * 1000;
  else return null;

  const s = Math.floor((targetMs - nowMs()) / 1000);
  if (!(s > 0)) return null;
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d > 30) return `~${Math.round(d / 30)}mo`;
  if (d > 0) return `${d}d ${h}h`;
  if (h > 0) return `${h}h ${m}m`;
  return `${m}m`;
}

const STATUS_LABELS: Record<string, string> = {
  active: 'LIVE',
  cruise: 'EN ROUTE',
  orbit: 'ORBITING',
  extended: 'EXTENDED',
  pre_launch: 'PRE-LAUNCH',
  completed: 'COMPLETE',
  lost: 'LOST',
  // Active, but the samples do not reach the present: nothing shown is live.
  no_live_data: 'NO LIVE DATA',
};

const STATUS_COLORS: Record<string, string> = {
  active: 'var(--accent-green)',
  cruise: 'var(--accent-blue)',
  orbit: 'var(--accent-blue)',
  extended: 'var(--accent-amber)',
  pre_launch: 'var(--text-secondary)',
  completed: 'var(--text-dim)',
  lost: 'var(--accent-red)',
  no_live_data: 'var(--accent-amber)',
};

/** "active" -> "LIVE"; an unknown status is shown in upper case. */
export function statusLabel(status: string): string {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status]! : String(status).toUpperCase();
}

/** A reference to the design token that colours the status. */
export function statusColor(status: string): string {
  return Object.hasOwn(STATUS_COLORS, status) ? STATUS_COLORS[status]! : 'var(--text-secondary)';
}

/** Makes a text safe to place in markup, attribute values included. */
export function escapeHtml(text: unknown): string {
  return String(text ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}
