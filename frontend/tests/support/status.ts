// Status reports as the host writes them, for the browser and unit tests.

import type { ServiceStatus, SourceStatus } from '../../src/records';

const iso = (ms: number): string => new Date(ms).toISOString().replace('.000Z', 'Z');

/** A source that answered `agoMs` before the report, on its period, and is tried again half a period later. */
export function healthySource(asOfMs: number, periodSeconds: number, agoMs: number): SourceStatus {
  return {
    configured: true,
    last_success: iso(asOfMs - agoMs),
    last_error: null,
    error: null,
    next_attempt: iso(asOfMs - agoMs + periodSeconds * 1000),
    period_seconds: periodSeconds,
  };
}

/** A source whose last success (if any) was followed by a failure `failedAgoMs` before the report. */
export function failingSource(
  asOfMs: number,
  periodSeconds: number,
  opts: { succeededAgoMs: number | null; failedAgoMs: number; error: string; retryInMs: number | null },
): SourceStatus {
  return {
    configured: true,
    last_success: opts.succeededAgoMs === null ? null : iso(asOfMs - opts.succeededAgoMs),
    last_error: iso(asOfMs - opts.failedAgoMs),
    error: opts.error,
    next_attempt: opts.retryInMs === null ? null : iso(asOfMs + opts.retryInMs),
    period_seconds: periodSeconds,
  };
}

/**
 * Everything fine at asOfMs: Horizons refreshed ten minutes before, the DSN
 * feed five seconds before; the built-in catalogue only.
 */
export function healthyStatus(asOfMs: number, change: Partial<ServiceStatus> = {}): ServiceStatus {
  return {
    as_of: iso(asOfMs),
    horizons: healthySource(asOfMs, 1800, 600_000),
    dsn: healthySource(asOfMs, 15, 5000),
    catalogue: {
      configured: false,
      last_success: null,
      last_error: null,
      error: null,
      next_attempt: null,
      period_seconds: 3600,
    },
    ...change,
  };
}
