// The time bar's scale: ticks at calendar steps over the samples' span, and
// where an instant lies along the bar. UTC throughout: a tick falls on a UTC
// hour, midnight, month or year.

const HOUR_MS = 3600_000;
const DAY_MS = 86400_000;

/** A calendar step: a fixed length, or whole months. */
type Step = { ms: number } | { months: number };

// From fine to coarse; the first that keeps the ticks few enough is taken.
const STEPS: Step[] = [
  { ms: HOUR_MS },
  { ms: 3 * HOUR_MS },
  { ms: 6 * HOUR_MS },
  { ms: 12 * HOUR_MS },
  { ms: DAY_MS },
  { ms: 2 * DAY_MS },
  { ms: 7 * DAY_MS },
  { months: 1 },
  { months: 3 },
  { months: 6 },
  { months: 12 },
  { months: 24 },
  { months: 60 },
  { months: 120 },
];

function stepLengthMs(step: Step): number {
  return 'ms' in step ? step.ms : step.months * 30.44 * DAY_MS;
}

/** The first tick of a step at or after an instant. */
function firstTick(step: Step, startMs: number): number {
  if ('ms' in step) {
    // Weeks start on a Monday; 1970-01-01 was a Thursday.
    const origin = step.ms === 7 * DAY_MS ? 4 * DAY_MS : 0;
    return Math.ceil((startMs - origin) / step.ms) * step.ms + origin;
  }
  const d = new Date(startMs);
  const months = d.getUTCFullYear() * 12 + d.getUTCMonth();
  let m = Math.ceil(months / step.months) * step.months;
  if (Date.UTC(Math.floor(m / 12), m % 12, 1) < startMs) m += step.months;
  return Date.UTC(Math.floor(m / 12), m % 12, 1);
}

function nextTick(step: Step, ms: number): number {
  if ('ms' in step) return ms + step.ms;
  const d = new Date(ms);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + step.months, 1);
}

/**
 * Tick instants strictly inside the span, at the finest calendar step that
 * gives at most `maxTicks` of them; none for an empty span.
 */
export function calendarTicks(startMs: number, endMs: number, maxTicks: number): number[] {
  if (!(endMs > startMs) || maxTicks < 1) return [];
  const span = endMs - startMs;
  const step = STEPS.find((s) => span / stepLengthMs(s) <= maxTicks + 1) ?? STEPS[STEPS.length - 1]!;
  const ticks: number[] = [];
  for (let t = firstTick(step, startMs); t < endMs && ticks.length <= maxTicks; t = nextTick(step, t)) {
    if (t > startMs) ticks.push(t);
  }
  return ticks.slice(0, maxTicks);
}

/** Where an instant lies along the span, from 0 at its start to 1 at its end, clamped. */
export function spanFraction(startMs: number, endMs: number, ms: number): number {
  if (!(endMs > startMs)) return 0;
  return Math.min(Math.max((ms - startMs) / (endMs - startMs), 0), 1);
}
