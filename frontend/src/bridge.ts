// The page's five data operations. Inside the host they use its commands and
// events (host.ts); in an ordinary browser they use HTTP and a WebSocket on
// the page's own origin.

import { hostBridge } from './host';
import type { DsnStatus, Mission, TrajectoryPoint } from './records';
import { dsnSocketUrl, keepDsnSocket } from './dsn_socket';

/** Whether the page runs inside the host; constant for the page's life. */
export function isHostPresent(): boolean {
  return hostBridge() !== undefined;
}

async function fetchJson(path: string, failure: string): Promise<unknown> {
  const response = await fetch(path);
  if (!response.ok) throw new Error(failure);
  return response.json();
}

/** The catalogue, in catalogue order. */
export async function loadMissions(): Promise<Mission[]> {
  const host = hostBridge();
  if (host) return (await host.invoke('get_missions')) as Mission[];
  return (await fetchJson('/api/missions', 'Failed to fetch missions')) as Mission[];
}

/**
 * The samples stored under a key: a mission id, or the id and "-moon" for the
 * Moon of a crewed lunar mission. Empty while none are stored yet.
 */
export async function loadTrajectory(key: string): Promise<TrajectoryPoint[]> {
  const host = hostBridge();
  if (host) return (await host.invoke('get_trajectory', { missionId: key })) as TrajectoryPoint[];
  return (await fetchJson(
    `/api/missions/${encodeURIComponent(key)}/trajectory`,
    `Trajectory for ${key} not found`,
  )) as TrajectoryPoint[];
}

/** Calls back whenever the catalogue's milestone data changed (host only). */
export function onMissionsUpdated(callback: () => void): void {
  const host = hostBridge();
  if (!host) return;
  void host.listen('missions:updated', () => callback()).catch(() => undefined);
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
  keepDsnSocket(dsnSocketUrl(window.location), callback, {
    createSocket: (url) => new WebSocket(url),
    random: Math.random,
    schedule: (cb, ms) => void window.setTimeout(cb, ms),
  });
}
