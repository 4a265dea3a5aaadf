// Time scrubbing's arithmetic: which instant a step or the time bar's value
// stands for, over the span of the selected series' samples. The time bar's
// value counts whole seconds from the first sample.

/** The instant clamped to the first..last sample; the instant itself without samples. */
export function clampToSpan(times: readonly number[], ms: number): number {
  if (times.length === 0) return ms;
  return Math.min(Math.max(ms, times[0]!), times[times.length - 1]!);
}

/**
 * The sample time reached from an instant by a number of sample steps
 * (negative: back in time). An instant between two samples counts the
 * first step to the neighbour on that side; the ends of the series stop it.
 */
export function stepInstant(times: readonly number[], fromMs: number, steps: number): number {
  if (times.length === 0) return fromMs;
  const t = clampToSpan(times, fromMs);
  let n = 0;
  for (let i = 0; i < times.length; i++) {
    if (times[i]! <= t) n = i;
    else break;
  }
  const between = t > times[n]!;
  let target = n + steps;
  if (between && steps < 0) target += 1;
  target = Math.min(Math.max(target, 0), times.length - 1);
  return times[target]!;
}

/** The time bar's range: whole seconds from the first sample to the last (rounded up). */
export function sliderMax(times: readonly number[]): number {
  if (times.length < 2) return 0;
  return Math.ceil((times[times.length - 1]! - times[0]!) / 1000);
}

/** The time bar's value for an instant. */
export function sliderValueFor(times: readonly number[], ms: number): number {
  if (times.length === 0) return 0;
  return Math.round((clampToSpan(times, ms) - times[0]!) / 1000);
}

/** The instant a time bar value stands for, within the span. */
export function instantForSlider(times: readonly number[], value: number): number {
  if (times.length === 0) return NaN;
  return clampToSpan(times, times[0]! + value * 1000);
}

/**
 * Playback's next instant: `elapsedMs` of page time at `rate` times real
 * speed on from `fromMs`, stopping at the last sample, which ends it.
 */
export function playbackStep(
  times: readonly number[],
  fromMs: number,
  elapsedMs: number,
  rate: number,
): { atMs: number; ended: boolean } {
  if (times.length === 0) return { atMs: fromMs, ended: true };
  const last = times[times.length - 1]!;
  const atMs = clampToSpan(times, fromMs + Math.max(0, elapsedMs) * rate);
  return { atMs, ended: atMs >= last };
}

/** Where playback starts: the drawn instant, or the first sample when that is already the last. */
export function playbackStart(times: readonly number[], drawnMs: number): number {
  if (times.length === 0) return drawnMs;
  const at = clampToSpan(times, drawnMs);
  return at >= times[times.length - 1]! ? times[0]! : at;
}
