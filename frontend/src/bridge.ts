// The page's data operations. Inside the host they use its commands and
// events (host.ts); in an ordinary browser they use HTTP and WebSockets on
// the page's own origin.

import { DATA_EVENT_NAMES, dispatchDataEvent, eventsSocketUrl, keepEventsSocket, type DataEventHandlers } from './data_events';
import { dsnSocketUrl, keepDsnSocket } from './dsn_socket';
import { readServiceStatus } from './freshness';
import { hostBridge } from './host';
import type { SocketDeps } from './kept_socket';
import { parseRendering, type Rendering } from './motion';
import type { DsnStatus, Mission, ServiceStatus, TrajectoryPoint } from './records';

/** Whether the page runs inside the host; constant for the page's life. */
export function isHostPresent(): boolean {
  return hostBridge() !== undefined;
}

async function fetchJson(path: string, failure: string, init?: RequestInit): Promise<unknown> {
  const response = init ? await fetch(path, init) : await fetch(path);
  if (!response.ok) throw new Error(failure);
  return response.json();
}

/** The catalogue, in catalogue order. */
export async function loadMissions(): Promise<Mission[]> {
  const host = hostBridge();
  if (host) return (await host.invoke('get_missions')) as Mission[];
  return (await fetchJson('/api/missions', 'Failed to fetch missions')) as Mission[];
}

export interface TrajectoryRequest {
  /**
   * Past the browser's cache: the server lets a trajectory be cached for a
   * few seconds, which an announced store must not wait out. The server
   * answers an unchanged series with a cheap 304.
   */
  revalidate?: boolean;
}

/**
 * The samples stored under a key: a mission id, or the id and "-moon" for the
 * Moon of a crewed lunar mission. Empty while none are stored yet.
 */
export async function loadTrajectory(key: string, request: TrajectoryRequest = {}): Promise<TrajectoryPoint[]> {
  const host = hostBridge();
  if (host) return (await host.invoke('get_trajectory', { missionId: key })) as TrajectoryPoint[];
  return (await fetchJson(
    `/api/missions/${encodeURIComponent(key)}/trajectory`,
    `Trajectory for ${key} not found`,
    request.revalidate ? { cache: 'no-cache' } : undefined,
  )) as TrajectoryPoint[];
}

/** The host's report on its sources; fails when it cannot be had or is not one. */
export async function loadStatus(): Promise<ServiceStatus> {
  const host = hostBridge();
  const value = host
    ? await host.invoke('get_status')
    : await fetchJson('/api/status', 'Failed to fetch status', { cache: 'no-cache' });
  const status = readServiceStatus(value);
  if (!status) throw new Error('The status report is malformed');
  return status;
}

function browserSocketDeps(): SocketDeps {
  return {
    createSocket: (url) => new WebSocket(url),
    random: Math.random,
    schedule: (cb, ms) => void window.setTimeout(cb, ms),
  };
}

/**
 * Follows the host's announcements of stored samples, catalogue changes and
 * source status: its events inside the host, the "/ws/events" socket in a
 * browser (where a reopened socket counts as a change of everything).
 */
export function onDataEvents(handlers: DataEventHandlers): void {
  const host = hostBridge();
  if (host) {
    for (const name of DATA_EVENT_NAMES) {
      void host.listen(name, (payload) => dispatchDataEvent(name, payload, handlers)).catch(() => undefined);
    }
    return;
  }
  keepEventsSocket(eventsSocketUrl(window.location), handlers, browserSocketDeps());
}

/**
 * Calls back with a mission id whenever the host asks for that mission to be
 * selected (the user activated a milestone notification). Host only.
 */
export function onSelectMissionRequest(callback: (id: string) => void): void {
  const host = hostBridge();
  if (!host) return;
  void host
    .listen('mission:select', (payload) => {
      if (typeof payload === 'string') callback(payload);
    })
    .catch(() => undefined);
}

/** Calls back with every DSN snapshot the host or the server pushes. */
export function onDsnUpdate(callback: (status: DsnStatus) => void): void {
  const host = hostBridge();
  if (host) {
    void host.listen('dsn:update', (payload) => callback(payload as DsnStatus)).catch(() => undefined);
    return;
  }
  keepDsnSocket(dsnSocketUrl(window.location), callback, browserSocketDeps());
}

/** How the host renders the page now; null in a browser, or from a host that does not say. */
export function hostRendering(): Rendering | null {
  return parseRendering(hostBridge()?.rendering);
}

/** Calls back with the host's rendering whenever the window switches it. Host only. */
export function onRenderingChange(callback: (rendering: Rendering) => void): void {
  const host = hostBridge();
  if (!host) return;
  void host
    .listen('rendering:changed', (payload) => {
      const rendering = parseRendering(payload);
      if (rendering) callback(rendering);
    })
    .catch(() => undefined);
}
