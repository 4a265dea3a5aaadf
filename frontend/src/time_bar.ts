// Time scrubbing's controls: the time bar under the trajectory (its scale,
// milestone marks and stamp), its "Live" button, playback, the date to jump
// to, and the keys that step through the samples. The choice of instant
// lives here; the plot is only told which instant to draw.

import { onTimelineChoice } from './detail_panel';
import { formatDateIn, formatInstantIn } from './clock_zone';
import { escapeHtml } from './format';
import { coverage, dataEdgeText } from './freshness';
import { milestoneTimeMs } from './mission_model';
import { findMission, state } from './page_state';
import { thePlot } from './plot_controller';
import { plotDescription } from './plot_description';
import type { TrajectoryPoint } from './records';
import { sampleTimes } from './scene';
import {
  clampToSpan,
  instantForSlider,
  playbackStart,
  playbackStep,
  sliderMax,
  sliderValueFor,
  stepInstant,
} from './scrub';
import { plotEmptyText } from './status_view';
import { nowMs, parseTypedUtc } from './time';
import { calendarTicks, spanFraction } from './time_scale';
import { viewChanged } from './view_change';

/** Shift with a step key moves this many samples. */
export const LONG_STEP_SAMPLES = 10;

// The selected series' sample times and the chosen instant (null: live).
let times: number[] = [];
let scrubbedMs: number | null = null;
// An instant asked for by the address before the mission's samples came: taken when they do.
let pending: { missionId: string; atMs: number } | null = null;

/** The thumb's diameter in CSS pixels (the stylesheet's); the thumb's centre never leaves the track by more. */
const THUMB_PX = 12;
// The selected mission's milestones within the samples, as marked on the bar.
let marked: Array<{ name: string; ms: number }> = [];

/** Ticks at least this far apart. */
const TICK_SPACING_PX = 64;

// The track's width as last laid out (null: not known since the bar was last shown or hidden).
let trackPx: number | null = null;
// The stamp's transform as last written.
let stampShift = '';

/** The scrubbed instant, or the one still waiting for its samples; null while live. */
export function scrubbedInstant(): number | null {
  return scrubbedMs ?? (pending && pending.missionId === state.selectedMissionId ? pending.atMs : null);
}

function slider(): HTMLInputElement | null {
  const el = document.getElementById('time-slider');
  return el instanceof HTMLInputElement ? el : null;
}

/** The instant the canvas draws as the present. */
function drawnMs(): number {
  return scrubbedMs ?? nowMs();
}

/** Brings the bar, the Live button, the header badge and the plot in line with the choice. */
function show(): void {
  thePlot()?.setScrubbedInstant(scrubbedMs);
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
    !live ? withMilestone(at) : edge ? `Live, ${formatInstantIn(drawnMs())}, ${edge}` : `Live, ${formatInstantIn(at)}`,
  );
  placeStamp(at, drawnMs());
  const jump = document.getElementById('time-jump');
  if (jump instanceof HTMLInputElement && document.activeElement !== jump && times.length >= 2) {
    jump.value = typedText(at);
    jump.removeAttribute('aria-invalid');
  }
}

/** A scrubbed instant's words, with the milestone's name when the bar rests on one. */
function withMilestone(atMs: number): string {
  const at = marked.find((m) => Math.abs(m.ms - atMs) < 1000);
  return at ? `${formatInstantIn(atMs)}, ${at.name}` : formatInstantIn(atMs);
}

/**
 * The drawn instant beside the thumb, kept inside the bar's ends; live past
 * the samples the thumb rests at an end while the stamp reads the present.
 */
function placeStamp(atMs: number, drawn: number): void {
  const stamp = document.getElementById('time-stamp');
  const track = stamp?.parentElement;
  if (!stamp || !track || times.length < 2) return;
  const text = formatInstantIn(drawn);
  if (stamp.textContent !== text) stamp.textContent = text;
  // The clock's frame reads no layout: the track's width comes from the resize watch, and
  // the stamp's own width is the transform's 100%, so that the text and its place are laid out once.
  trackPx ??= track.getBoundingClientRect().width;
  const x = THUMB_PX / 2 + (trackPx - THUMB_PX) * spanFraction(times[0]!, times[times.length - 1]!, atMs);
  const shift = `translateX(min(max(${x.toFixed(2)}px - 50%, 0px), max(0px, ${trackPx.toFixed(2)}px - 100%)))`;
  if (shift !== stampShift) stamp.style.transform = stampShift = shift;
}

/** The jump field's text for an instant: UTC to the second, as it may be typed back. */
function typedText(ms: number): string {
  return new Date(Math.floor(ms / 1000) * 1000).toISOString().slice(0, 19).replace('T', ' ');
}

/** The ends' dates, the calendar ticks and the milestones' marks, for the series and the bar's width. */
function renderScale(): void {
  const ends = document.getElementById('time-ends');
  const ticks = document.getElementById('time-ticks');
  const marks = document.getElementById('time-marks');
  if (times.length < 2) return;
  const first = times[0]!;
  const last = times[times.length - 1]!;
  const start = document.getElementById('time-start');
  const end = document.getElementById('time-end');
  if (start) start.textContent = formatDateIn(first);
  if (end) end.textContent = formatDateIn(last);
  if (ends) ends.setAttribute('aria-label', `Samples from ${formatInstantIn(first)} to ${formatInstantIn(last)}`);
  const at = (ms: number): string =>
    `calc(${THUMB_PX / 2}px + (100% - ${THUMB_PX}px) * ${spanFraction(first, last, ms).toFixed(5)})`;
  if (ticks) {
    const width = ticks.clientWidth || 600;
    ticks.innerHTML = calendarTicks(first, last, Math.max(1, Math.floor(width / TICK_SPACING_PX)))
      .map((t) => `<span class="time-tick" style="left:${at(t)}"></span>`)
      .join('');
  }
  if (marks) {
    const mission = findMission(state.selectedMissionId);
    const items = (mission?.milestones ?? [])
      .map((m) => ({ name: m.name, ms: mission ? milestoneTimeMs(mission, m) : null }))
      .filter((m): m is { name: string; ms: number } => m.ms !== null && Number.isFinite(m.ms) && m.ms >= first && m.ms <= last);
    marked = items;
    marks.hidden = items.length === 0;
    marks.innerHTML = items
      .map((m) => {
        const label = escapeHtml(`${m.name}, ${formatInstantIn(m.ms)}`);
        return `<span class="time-mark" role="listitem" title="${label}" data-at-ms="${m.ms}"><span class="visually-hidden">${label}</span></span>`;
      })
      .join('');
    // Placed after parsing: the style attribute is written through the DOM.
    marks.querySelectorAll<HTMLElement>('.time-mark').forEach((el) => {
      el.style.left = at(Number(el.dataset['atMs']));
    });
  }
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
  if (bar && bar.hidden !== times.length < 2) {
    bar.hidden = times.length < 2;
    trackPx = null;
  }
  // The bar's stamp says which instant is drawn; without the bar the canvas says it.
  thePlot()?.showStamp(!bar || bar.hidden);
  const input = slider();
  if (input) input.max = String(sliderMax(times));
  renderScale();
}

/** Takes the instant the address asked for, once the mission it names is on show with samples. */
function takePending(): void {
  if (!pending) return;
  if (pending.missionId !== state.selectedMissionId) {
    pending = null;
    return;
  }
  if (times.length < 2) return;
  scrubbedMs = clampToSpan(times, pending.atMs);
  pending = null;
}

/** The address's instant for a mission: drawn as soon as that mission's samples are on show. */
export function restoreInstant(missionId: string, atMs: number): void {
  pending = { missionId, atMs };
  if (state.selectedMissionId === missionId && times.length >= 2) {
    takePending();
    show();
    describePlot();
    viewChanged();
  }
}

/**
 * A new series for the canvas (another mission, or its samples arriving):
 * back to the running present, with the bar spanning the new samples.
 * Without samples the bar is hidden.
 */
export function showSeries(points: readonly TrajectoryPoint[]): void {
  stopPlayback();
  takeSeries(points);
  scrubbedMs = null;
  takePending();
  show();
  describePlot();
  viewChanged();
}

/**
 * Newer samples of the series on show: a scrubbed instant stays, moved into
 * the new span if it now lies outside it; live stays live.
 */
export function updateSeries(points: readonly TrajectoryPoint[]): void {
  takeSeries(points);
  if (scrubbedMs !== null) scrubbedMs = times.length >= 2 ? clampToSpan(times, scrubbedMs) : null;
  takePending();
  if (scrubbedMs === null) stopPlayback();
  show();
  describePlot();
  viewChanged();
}

/** Draws the chosen instant, clamped to the samples' span. */
export function scrubTo(ms: number): void {
  if (times.length < 2 || !Number.isFinite(ms)) return;
  scrubbedMs = clampToSpan(times, ms);
  show();
  describePlot();
  viewChanged();
}

/** Steps a number of samples from the drawn instant (negative: back). */
export function stepSamples(steps: number): void {
  if (times.length < 2) return;
  scrubTo(stepInstant(times, drawnMs(), steps));
}

/** Back to the running present, where the canvas stays until the user scrubs again. */
export function goLive(): void {
  stopPlayback();
  scrubbedMs = null;
  show();
  describePlot();
  viewChanged();
}

// Playback: the drawn instant runs at a multiple of real speed, one step per
// animation frame, until paused, Live or the last sample.
let playing = false;
let lastFrameMs = 0;
let frameRequest = 0;

function rate(): number {
  const select = document.getElementById('time-rate');
  const value = select instanceof HTMLSelectElement ? Number(select.value) : NaN;
  return Number.isFinite(value) && value > 0 ? value : 1;
}

function showPlaying(): void {
  const button = document.getElementById('time-play');
  if (!button) return;
  button.textContent = playing ? 'Pause' : 'Play';
  button.setAttribute('title', playing ? 'Pause playback (Space)' : 'Play from the drawn instant (Space)');
  document.getElementById('app')?.classList.toggle('playing', playing);
}

function playFrame(): void {
  if (!playing) return;
  const now = nowMs();
  const step = playbackStep(times, scrubbedMs ?? drawnMs(), now - lastFrameMs, rate());
  lastFrameMs = now;
  scrubbedMs = step.atMs;
  show();
  if (step.ended) {
    stopPlayback();
    return;
  }
  frameRequest = requestAnimationFrame(playFrame);
}

function startPlayback(): void {
  if (playing || times.length < 2) return;
  scrubbedMs = playbackStart(times, drawnMs());
  playing = true;
  lastFrameMs = nowMs();
  showPlaying();
  show();
  frameRequest = requestAnimationFrame(playFrame);
}

/** Stops playback where it is; the address and the plot's words catch up once. */
export function stopPlayback(): void {
  if (!playing) return;
  playing = false;
  cancelAnimationFrame(frameRequest);
  showPlaying();
  describePlot();
  viewChanged();
}

export function isPlaying(): boolean {
  return playing;
}

export function togglePlayback(): void {
  if (playing) stopPlayback();
  else startPlayback();
}

/** While live, moves the bar's thumb along with the clock. */
export function followClock(): void {
  if (scrubbedMs === null && times.length >= 2) show();
}

/** Where the drawn instant stands against the bar after a change of layout. */
export function followBarLayout(): void {
  if (times.length < 2) return;
  renderScale();
  show();
}

/**
 * The step keys: "[" and "]" one sample, with Shift ten ("{" and "}" are
 * the shifted keys on many layouts); "L" returns to live. True when the key
 * was one of them.
 */
export function handleTimeKey(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  // Space plays and pauses where it would otherwise do nothing: on the plot, the bar's slider or the page itself.
  if (e.key === ' ') {
    const target = e.target;
    const onPlot =
      target === document.body ||
      (target instanceof HTMLElement && (target.id === 'trajectory-canvas' || target.id === 'time-slider'));
    if (!onPlot) return false;
    e.preventDefault();
    togglePlayback();
    return true;
  }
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
  input?.addEventListener('input', () => {
    stopPlayback();
    scrubTo(instantForSlider(times, Number(input.value)));
  });
  // Arrow keys on the bar step whole samples, like "[" and "]", instead of single seconds.
  input?.addEventListener('keydown', (e) => {
    const steps =
      e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? -1 : e.key === 'ArrowRight' || e.key === 'ArrowUp' ? 1 : 0;
    if (steps === 0) return;
    e.preventDefault();
    stopPlayback();
    stepSamples(steps * (e.shiftKey ? LONG_STEP_SAMPLES : 1));
  });
  document.getElementById('time-live')?.addEventListener('click', goLive);
  document.getElementById('time-play')?.addEventListener('click', togglePlayback);
  onTimelineChoice((ms) => {
    stopPlayback();
    scrubTo(ms);
  });
  document.getElementById('time-marks')?.addEventListener('click', (e) => {
    const mark = e.target instanceof Element ? e.target.closest<HTMLElement>('.time-mark') : null;
    if (!mark) return;
    stopPlayback();
    scrubTo(Number(mark.dataset['atMs']));
  });
  const jump = document.getElementById('time-jump');
  if (jump instanceof HTMLInputElement) {
    const go = (): void => {
      const ms = parseTypedUtc(jump.value);
      if (!Number.isFinite(ms)) {
        jump.setAttribute('aria-invalid', 'true');
        return;
      }
      jump.removeAttribute('aria-invalid');
      stopPlayback();
      scrubTo(ms);
    };
    jump.addEventListener('change', go);
    jump.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') go();
    });
  }
  // The bar's width follows the window and the open detail panel: the stamp and the ticks follow the width.
  const track = document.querySelector('.time-track');
  if (track instanceof HTMLElement) {
    new ResizeObserver(() => {
      trackPx = track.getBoundingClientRect().width;
      followBarLayout();
    }).observe(track);
  }
}
