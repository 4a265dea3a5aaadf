// Which zone clock times are shown in: UTC, or, when the user asks in About,
// the system's own zone, named beside every time. A choice for the page's
// life: nothing stores it, and a new page starts in UTC.

import { pad2 } from './format';

/** A zone to show times in: an IANA name, or null for UTC. */
export type ClockZone = string | null;

let zone: ClockZone = null;
const listeners: Array<() => void> = [];

/** The system's zone, by its IANA name ("Europe/Berlin"); "UTC" where the engine gives none. */
export function systemZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

export function clockZone(): ClockZone {
  return zone;
}

/** Shows times in the system's zone (true) or in UTC; everything showing a clock time follows. */
export function useLocalTime(local: boolean): void {
  zone = local ? systemZone() : null;
  for (const l of listeners) l();
}

export function onClockZoneChange(l: () => void): void {
  listeners.push(l);
}

function partsIn(ms: number, tz: string): Record<string, string> {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: tz,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
    timeZoneName: 'short',
  }).formatToParts(ms);
  return Object.fromEntries(parts.map((p) => [p.type, p.value]));
}

/** "2026-04-06 17:45:00 UTC", or in a zone "2026-04-06 13:45:00 EDT" (the zone's short name). */
export function formatInstantIn(ms: number, tz: ClockZone = zone): string {
  if (!Number.isFinite(ms)) return '—';
  const whole = Math.floor(ms / 1000) * 1000;
  if (tz === null) return `${new Date(whole).toISOString().slice(0, 19).replace('T', ' ')} UTC`;
  const p = partsIn(whole, tz);
  return `${p['year']}-${p['month']}-${p['day']} ${p['hour']}:${p['minute']}:${p['second']} ${p['timeZoneName']}`;
}

/** "14:05:09 UTC", or in a zone "10:05:09 EDT". */
export function formatTimeOfDayIn(ms: number, tz: ClockZone = zone): string {
  if (!Number.isFinite(ms)) return '';
  if (tz === null) {
    const d = new Date(ms);
    return `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())} UTC`;
  }
  const p = partsIn(ms, tz);
  return `${p['hour']}:${p['minute']}:${p['second']} ${p['timeZoneName']}`;
}

/** An instant's date in the zone: "2026-04-11". */
export function formatDateIn(ms: number, tz: ClockZone = zone): string {
  if (!Number.isFinite(ms)) return '—';
  if (tz === null) return new Date(ms).toISOString().slice(0, 10);
  const p = partsIn(ms, tz);
  return `${p['year']}-${p['month']}-${p['day']}`;
}
