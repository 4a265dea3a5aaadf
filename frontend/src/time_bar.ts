// Time scrubbing's controls: the time bar under the trajectory, its "Live"
// button and the keys that step through the samples. The choice of instant
// lives here; the renderer is only told which instant to draw.

import { formatUtcInstant } from './format';
import { coverage, dataEdgeText } from './freshness';
import { findMission, state } from './page_state';
import { plotDescription } from './plot_description';
import type { TrajectoryPoint } from './records';
import { sampleTimes } from './scene';
import { clampToSpan, instantForSlider, sliderMax, sliderValueFor, stepInstant } from './scrub';
import { plotEmptyText } from './status_view';
import { nowMs } from './time';

/** Shift with a step key moves this many samples. */
export const LONG_STEP_SAMPLES = 10;

// The selected series' sample times and the chosen instant (null: live).
let times: number[] = [];
let scrubbedMs: number | null = null;

function slider(): HTMLInputElement | null {
  const el = document.getElementById('time-slider');
  return el instanceof HTMLInputElement ? el : null;
}

/** The instant the canvas draws as the present. */
function drawnMs(): number {
  return scrubbedMs ?? nowMs();
}

/** Brings the bar, the Live button, the header badge and the renderer in line with the choice. */
function show(): void {
  state.renderer?.setScrubbedInstant(scrubbedMs);
  const live = scrubbedMs === null;
  document.getElementById('app')?.classList.toggle('scrubbed', !live);
  document.getElementById('time-live')?.setAttribute('aria-pressed', String(live));
  const input = slider();
  if (!input) return;
  const at = clampToSpan(times, drawnMs());
  // Unchanged, the thumb is not painted again.
  const value = String(sliderValueFor(times, at));
  if (input.value !== value) input.value = value;
  // Live outside the samples' span the thumb rests at an end: the text says where the data stops.
  const edge = live ? dataEdgeText(coverage(times, drawnMs())) : null;
  input.setAttribute(
    'aria-valuetext',
    !live ? formatUtcInstant(at) : edge ? `Live, ${formatUtcInstant(drawnMs())}, ${edge}` : `Live, ${formatUtcInstant(at)}`,
  );
}

/** The plot's text alternative, for the selection and the drawn instant; the clock alone never rewrites it. */
function describePlot(): void {
  const el = document.getElementById('trajectory-description');
  if (!el) return;
  const mission = findMission(state.selectedMissionId) ?? null;
  const text = plotDescription({
    mission,
    points: (mission && state.trajectoryCache.get(mission.id)) ?? [],
    atMs: drawnMs(),
    scrubbed: scrubbedMs !== null,
    emptyText: mission ? plotEmptyText(mission) : '',
  });
  if (el.textContent !== text) el.textContent = text;
}

/** Takes a series' sample times: the bar spans them, and is hidden for fewer than two. */
function takeSeries(points: readonly TrajectoryPoint[]): void {
  times = sampleTimes(points);
  const bar = document.getElementById('time-bar');
  if (bar) bar.hidden = times.length < 2;
  const input = slider();
  if (input) input.max = String(sliderMax(times));
}

/**
 * A new series for the canvas (another mission, or its samples arriving):
 * back to the running present, with the bar spanning the new samples.
 * Without samples the bar is hidden.
 */
export function showSeries(points: readonly TrajectoryPoint[]): void {
  takeSeries(points);
  scrubbedMs = null;
  show();
  describePlot();
}

/**
 * Newer samples of the series on show: a scrubbed instant stays, moved into
 * the new span if it now lies outside it; live stays live.
 */
export function updateSeries(points: readonly TrajectoryPoint[]): void {
  takeSeries(points);
  if (scrubbedMs !== null) scrubbedMs = times.length >= 2 ? clampToSpan(times, scrubbedMs) : null;
  show();
  describePlot();
}

/** Draws the chosen instant, clamped to the samples' span. */
export function scrubTo(ms: number): void {
  if (times.length < 2 || !Number.isFinite(ms)) return;
  scrubbedMs = clampToSpan(times, ms);
  show();
  describePlot();
}

/** Steps a number of samples from the drawn instant (negative: back). */
export function stepSamples(steps: number): void {
  if (times.length < 2) return;
  scrubTo(stepInstant(times, drawnMs(), steps));
}

/** Back to the running present, where the canvas stays until the user scrubs again. */
export function goLive(): void {
  scrubbedMs = null;
  show();
  describePlot();
}

/** While live, moves the bar's thumb along with the clock. */
export function followClock(): void {
  if (scrubbedMs === null && times.length >= 2) show();
}

/**
 * The step keys: "[" and "]" one sample, with Shift ten ("{" and "}" are
 * the shifted keys on many layouts); "L" returns to live. True when the key
 * was one of them.
 */
export function handleTimeKey(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  const long = e.shiftKey ? LONG_STEP_SAMPLES : 1;
  switch (e.key) {
    case '[':
      stepSamples(-long);
      return true;
    case '{':
      stepSamples(-LONG_STEP_SAMPLES);
      return true;
    case ']':
      stepSamples(long);
      return true;
    case '}':
      stepSamples(LONG_STEP_SAMPLES);
      return true;
    case 'l':
    case 'L':
      goLive();
      return true;
    default:
      return false;
  }
}

/** Binds the bar's slider and its Live button; the bar starts hidden. */
export function wireTimeBar(): void {
  const input = slider();
  input?.addEventListener('input', () => scrubTo(instantForSlider(times, Number(input.value))));
  // Arrow keys on the bar step whole samples, like "[" and "]", instead of single seconds.
  input?.addEventListener('keydown', (e) => {
    const steps =
      e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? -1 : e.key === 'ArrowRight' || e.key === 'ArrowUp' ? 1 : 0;
    if (steps === 0) return;
    e.preventDefault();
    stepSamples(steps * (e.shiftKey ? LONG_STEP_SAMPLES : 1));
  });
  document.getElementById('time-live')?.addEventListener('click', goLive);
}
