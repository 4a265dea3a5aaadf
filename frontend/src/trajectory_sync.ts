// Keeping the page's samples in step with the host's. Keys waiting to be
// asked for form one queue, worked one request at a time: the selected
// mission's keys first, then the others in catalogue order. The start-up
// pass, each announcement of stored samples and the selected mission's slow
// re-ask (the net for an announcement that never arrived) all add to it; a
// key added again while the queue is worked is asked again after the
// answer in flight, never alongside it.

import { renderDetail } from './detail_panel';
import { loadTrajectory } from './bridge';
import { renderMissionList } from './mission_list';
import { cacheTrajectory, findMission, flightKey, hasFlightSeries, moonKey, seriesKeys, state } from './page_state';
import type { Mission, TrajectoryPoint } from './records';
import { showSelected } from './selection';
import { nowMs } from './time';

/** The selected mission's samples are asked for again this long after the last request... */
export const SELECTED_REASK_MS = 120000;
/** ... and this soon while it has none. */
export const SELECTED_EMPTY_REASK_MS = 30000;
/** A request unanswered this long counts as failed, so that one lost answer cannot stop the queue. */
const ANSWER_TIMEOUT_MS = 60000;

/** Keys waiting, each with whether its request must revalidate past the browser's cache. */
const waiting = new Map<string, boolean>();
let working = false;
/** When each key was last asked for, by the page's clock. */
const lastAskedMs = new Map<string, number>();

/** The mission a key belongs to, and which of its series the key names. */
function ownerOf(key: string): { mission: Mission; moon: boolean; flight: boolean } | null {
  const own = findMission(key);
  if (own) return { mission: own, moon: false, flight: false };
  const lunar = state.missionList.find((m) => m.mission_type === 'crewed_lunar' && moonKey(m.id) === key);
  if (lunar) return { mission: lunar, moon: true, flight: false };
  const flown = state.missionList.find((m) => flightKey(m.id) === key);
  return flown ? { mission: flown, moon: false, flight: true } : null;
}

/** The selected mission's whole-flight key, when it has one. */
function selectedFlightKeys(): string[] {
  const selected = findMission(state.selectedMissionId);
  return selected && hasFlightSeries(selected, nowMs()) ? [flightKey(selected.id)] : [];
}

/** Every key of the catalogue in asking order: the selected mission's first, its whole flight after its samples. */
function askingOrder(): string[] {
  const selected = findMission(state.selectedMissionId);
  if (!selected) return state.missionList.flatMap(seriesKeys);
  return [...seriesKeys(selected), ...selectedFlightKeys(), ...state.missionList.filter((m) => m !== selected).flatMap(seriesKeys)];
}

/** Whether an answer brings other samples than the cached ones. */
function sameSamples(a: readonly TrajectoryPoint[] | undefined, b: readonly TrajectoryPoint[]): boolean {
  if (!a || a.length !== b.length) return false;
  return a[0]?.timestamp === b[0]?.timestamp && a[a.length - 1]?.timestamp === b[b.length - 1]?.timestamp && a[a.length - 1]?.x === b[b.length - 1]?.x;
}

function enqueue(keys: Iterable<string>, revalidate: boolean): void {
  for (const key of keys) waiting.set(key, (waiting.get(key) ?? false) || revalidate);
  void work();
}

function nextKey(): string | undefined {
  const key = askingOrder().find((k) => waiting.has(k));
  // What is left belongs to no mission of the catalogue any more.
  if (key === undefined) waiting.clear();
  return key;
}

async function work(): Promise<void> {
  if (working) return;
  working = true;
  try {
    for (let key = nextKey(); key !== undefined; key = nextKey()) {
      const revalidate = waiting.get(key) ?? false;
      waiting.delete(key);
      await ask(key, revalidate);
    }
  } finally {
    working = false;
  }
}

function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = window.setTimeout(() => reject(new Error('No answer')), ms);
    promise.then(
      (value) => {
        window.clearTimeout(timer);
        resolve(value);
      },
      (err: unknown) => {
        window.clearTimeout(timer);
        reject(err);
      },
    );
  });
}

/**
 * One request and what follows from its answer. Samples replace the cached
 * ones and redraw what shows them; an empty answer or a failure leaves the
 * cache alone and is only remembered (the plot says why it has nothing). A
 * Moon is asked for only once its mission has samples.
 */
async function ask(key: string, revalidate: boolean): Promise<void> {
  const owner = ownerOf(key);
  if (!owner) return;
  const { mission, moon, flight } = owner;
  if (moon && !state.trajectoryCache.has(mission.id)) return;
  // A whole flight is drawn only for the mission on show.
  if (flight && state.selectedMissionId !== mission.id) return;
  lastAskedMs.set(key, nowMs());
  let points: TrajectoryPoint[];
  try {
    points = await withTimeout(loadTrajectory(key, { revalidate }), ANSWER_TIMEOUT_MS);
  } catch {
    state.answers.set(key, 'failed');
    if (!moon && !flight) refreshSelectedIfEmpty(mission);
    return;
  }
  const hasSamples = Array.isArray(points) && points.length > 0;
  state.answers.set(key, hasSamples ? 'samples' : 'empty');
  if (!hasSamples) {
    if (!moon && !flight) refreshSelectedIfEmpty(mission);
    return;
  }
  if (flight) {
    cacheTrajectory(key, points);
    if (state.selectedMissionId === mission.id) showSelected(true);
    return;
  }
  const refreshed = !sameSamples(state.trajectoryCache.get(key), points);
  cacheTrajectory(key, points);
  // New samples of the mission on show: its whole flight may have grown too.
  if (!moon && refreshed && state.selectedMissionId === mission.id && hasFlightSeries(mission, nowMs())) {
    waiting.set(flightKey(mission.id), revalidate);
  }
  if (!moon && mission.mission_type === 'crewed_lunar' && !state.trajectoryCache.has(moonKey(mission.id))) {
    waiting.set(moonKey(mission.id), revalidate);
  }
  if (!moon) renderMissionList();
  if (state.selectedMissionId === mission.id) showSelected(true);
}

/** The detail panel of a selected mission without samples says why; a new answer may change the reason. */
function refreshSelectedIfEmpty(mission: Mission): void {
  if (state.selectedMissionId === mission.id && !state.trajectoryCache.has(mission.id)) renderDetail(mission, []);
}

/** A mission was chosen: its whole flight is asked for once (the answer may come from the browser's cache). */
export function loadSelectedFlight(): void {
  enqueue(selectedFlightKeys(), false);
}

/** The start-up pass: every mission's samples, plain requests (the browser may answer from its cache). */
export function loadAllTrajectories(): void {
  enqueue(
    state.missionList.map((m) => m.id),
    false,
  );
}

/**
 * The host stored samples under these keys (null: under any). Each listed
 * key, and every key the page has no samples for, is asked for again.
 */
export function trajectoriesStored(keys: readonly string[] | null): void {
  const stored = keys === null ? null : new Set(keys);
  const wanted = askingOrder().filter(
    (key) => stored === null || stored.has(key) || !state.trajectoryCache.has(key),
  );
  enqueue(wanted, true);
}

/** Missions new to the catalogue (after a change) that have no samples yet. */
export function loadMissingTrajectories(): void {
  enqueue(
    state.missionList.map((m) => m.id).filter((id) => !state.trajectoryCache.has(id) && !lastAskedMs.has(id)),
    false,
  );
}

/**
 * The net under a missed announcement, checked every second: the selected
 * mission's keys are asked for again two minutes after their last request,
 * or thirty seconds after it while the mission has no samples.
 */
export function reaskSelectedWhenDue(): void {
  const mission = findMission(state.selectedMissionId);
  if (!mission || working || waiting.size > 0) return;
  const last = lastAskedMs.get(mission.id);
  const interval = state.trajectoryCache.has(mission.id) ? SELECTED_REASK_MS : SELECTED_EMPTY_REASK_MS;
  if (last !== undefined && nowMs() - last < interval) return;
  enqueue(seriesKeys(mission), true);
}
