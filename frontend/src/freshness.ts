// How current the page's data is: the host's report on its sources, read
// against the host's own clock, and the samples of a mission against the
// present. Pure decisions and texts; status_view.ts puts them on the page.

import { formatUtcDate, formatUtcTimeOfDay } from './format';
import type { ServiceStatus, SourceStatus } from './records';
import { parseInstantMs } from './time';

/** A source's last success counts as old after two of its periods and this much more. */
export const STALE_GRACE_MS = 30000;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** A source the report does not describe: left out of every decision. */
const UNKNOWN_SOURCE: SourceStatus = {
  configured: false,
  last_success: null,
  last_error: null,
  error: null,
  next_attempt: null,
  period_seconds: 0,
};

function readSource(value: unknown): SourceStatus {
  if (!isRecord(value)) return UNKNOWN_SOURCE;
  const period = value['period_seconds'];
  return {
    configured: value['configured'] !== false,
    last_success: textOrNull(value['last_success']),
    last_error: textOrNull(value['last_error']),
    error: textOrNull(value['error']),
    next_attempt: textOrNull(value['next_attempt']),
    period_seconds: typeof period === 'number' && Number.isFinite(period) && period > 0 ? period : 0,
  };
}

/**
 * A report as received, with every field checked: a field of the wrong type
 * reads as absent, a source that is not an object as not configured. Null
 * when the value is no report at all (not an object, or no text `as_of`).
 */
export function readServiceStatus(value: unknown): ServiceStatus | null {
  if (!isRecord(value) || typeof value['as_of'] !== 'string') return null;
  return {
    as_of: value['as_of'],
    horizons: readSource(value['horizons']),
    dsn: readSource(value['dsn']),
    catalogue: readSource(value['catalogue']),
  };
}

/** A report with the page clock's lead over the host's clock when it arrived. */
export interface StatusReading {
  status: ServiceStatus;
  offsetMs: number;
}

/** Pairs a report with the page time of its arrival; a report without a readable time counts as no offset. */
export function statusReading(status: ServiceStatus, receivedAtMs: number): StatusReading {
  const asOf = parseInstantMs(status.as_of);
  return { status, offsetMs: Number.isFinite(asOf) ? receivedAtMs - asOf : 0 };
}

/** The host's clock now, from the page's clock and the offset seen at the report's arrival. */
export function hostNowMs(reading: StatusReading | null, pageNowMs: number): number {
  return reading ? pageNowMs - reading.offsetMs : pageNowMs;
}

/** Failing: the last failure is later than the last success, or there never was one. */
export function isFailing(source: SourceStatus): boolean {
  const error = parseInstantMs(source.last_error);
  if (!Number.isFinite(error)) return false;
  const success = parseInstantMs(source.last_success);
  return !Number.isFinite(success) || error > success;
}

/**
 * - "unconfigured": the host has no such source; it counts for nothing.
 * - "failing": see isFailing.
 * - "pending": neither a success nor a failure yet.
 * - "stale": no failure, but the last success is older than two periods and the grace.
 * - "fine": otherwise.
 */
export type SourceHealth = 'unconfigured' | 'failing' | 'pending' | 'stale' | 'fine';

export function sourceHealth(source: SourceStatus, hostNow: number): SourceHealth {
  if (!source.configured) return 'unconfigured';
  if (isFailing(source)) return 'failing';
  const success = parseInstantMs(source.last_success);
  if (!Number.isFinite(success)) return 'pending';
  const limit = 2 * source.period_seconds * 1000 + STALE_GRACE_MS;
  return source.period_seconds > 0 && hostNow - success > limit ? 'stale' : 'fine';
}

/** Where the present lies against a series of samples. */
export type Coverage =
  | { kind: 'none' }
  | { kind: 'covers' }
  | { kind: 'ended'; lastMs: number }
  | { kind: 'begins'; firstMs: number };

/** The present against sample times in order: inside their span, after the last, or before the first. */
export function coverage(times: readonly number[], nowMs: number): Coverage {
  if (times.length === 0) return { kind: 'none' };
  const first = times[0]!;
  const last = times[times.length - 1]!;
  if (Number.isFinite(last) && nowMs > last) return { kind: 'ended', lastMs: last };
  if (Number.isFinite(first) && nowMs < first) return { kind: 'begins', firstMs: first };
  return { kind: 'covers' };
}

/** "data ends 2026-04-11" or "data begins 2027-01-05"; null inside the span or without samples. */
export function dataEdgeText(cov: Coverage): string | null {
  if (cov.kind === 'ended') return `data ends ${formatUtcDate(cov.lastMs)}`;
  if (cov.kind === 'begins') return `data begins ${formatUtcDate(cov.firstMs)}`;
  return null;
}

export type BadgeState = 'live' | 'stale' | 'offline';

export interface Badge {
  state: BadgeState;
  /** "LIVE", or e.g. "OFFLINE · as of 14:02 UTC". */
  text: string;
  /** The same for a screen reader. */
  label: string;
}

const BADGE_WORDS: Record<BadgeState, string> = { live: 'LIVE', stale: 'STALE', offline: 'OFFLINE' };

/**
 * The header badge. Live only while Horizons and the DSN feed are neither
 * failing nor old and the selected mission's samples (when it has any)
 * reach the present. Otherwise "OFFLINE" when a source fails, else "STALE",
 * with the time of the oldest data that is no longer current: the last
 * success of each source at fault, and the last sample of a series that
 * has ended. Ages are reckoned on the host's clock.
 */
export function badgeFor(reading: StatusReading | null, pageNowMs: number, selected: Coverage | null): Badge {
  const hostNow = hostNowMs(reading, pageNowMs);
  let failing = false;
  let old = false;
  const asOf: number[] = [];
  if (reading) {
    for (const source of [reading.status.horizons, reading.status.dsn]) {
      const health = sourceHealth(source, hostNow);
      if (health !== 'failing' && health !== 'stale') continue;
      if (health === 'failing') failing = true;
      else old = true;
      const success = parseInstantMs(source.last_success);
      if (Number.isFinite(success)) asOf.push(success);
    }
  }
  if (selected?.kind === 'ended') {
    old = true;
    asOf.push(selected.lastMs);
  } else if (selected?.kind === 'begins') {
    old = true;
  }
  const state: BadgeState = failing ? 'offline' : old ? 'stale' : 'live';
  const word = BADGE_WORDS[state];
  if (state === 'live') return { state, text: word, label: `Data status: ${word}` };
  const when = asOf.length > 0 ? `as of ${formatUtcTimeOfDay(Math.min(...asOf), hostNow)}` : null;
  return {
    state,
    text: when ? `${word} · ${when}` : word,
    label: when ? `Data status: ${word}, ${when}` : `Data status: ${word}`,
  };
}

/**
 * What to tell a screen reader when the badge changes: going offline (with
 * the time of the last good data) and coming back from it. Nothing on the
 * first reading, nor between live and stale.
 */
export function connectionNews(previous: BadgeState | null, next: Badge): string | null {
  if (previous === null || previous === next.state) return null;
  if (next.state === 'offline') return next.text === 'OFFLINE' ? 'Offline' : `Offline, data ${next.text.slice('OFFLINE · '.length)}`;
  if (previous === 'offline') return 'Back online';
  return null;
}

/** What the latest request for a series brought; absent while none has been answered. */
export type AnswerState = 'samples' | 'empty' | 'failed';

/**
 * The plot's text for a mission without samples: why there are none.
 * `horizons` is null while the host has not reported.
 */
export function emptyPlotText(
  horizons: SourceStatus | null,
  hostNow: number,
  answer: AnswerState | undefined,
): string {
  const health = horizons ? sourceHealth(horizons, hostNow) : 'unconfigured';
  if (health === 'failing') {
    const next = parseInstantMs(horizons!.next_attempt);
    return Number.isFinite(next)
      ? `Horizons unreachable, retrying at ${formatUtcTimeOfDay(next, next)}`
      : 'Horizons unreachable';
  }
  if (answer === undefined || health === 'pending') return 'Loading trajectory data...';
  if (answer === 'failed') return 'Trajectory data could not be loaded';
  if (health === 'unconfigured') return 'No trajectory data for this mission';
  return 'No trajectory data from Horizons for this mission';
}

export interface DsnStamp {
  text: string;
  /** The feed is failing or has not been heard from for too long. */
  down: boolean;
}

/**
 * The DSN drawer head's stamp: the snapshot's time while the feed is fine;
 * otherwise what is wrong and when the feed was last reached.
 */
export function dsnStamp(dsn: SourceStatus | null, hostNow: number, snapshotTime: string): DsnStamp {
  const health = dsn ? sourceHealth(dsn, hostNow) : 'unconfigured';
  if (health !== 'failing' && health !== 'stale') return { text: snapshotTime, down: false };
  const what = health === 'failing' ? 'feed unreachable' : 'feed silent';
  const last = parseInstantMs(dsn!.last_success);
  return {
    text: Number.isFinite(last) ? `${what} · last ${formatUtcTimeOfDay(last, hostNow, true)}` : what,
    down: true,
  };
}
