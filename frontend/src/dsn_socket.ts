// Fallback mode's DSN feed: a WebSocket on the page's own host that pushes
// one DsnStatus per text message, kept open as kept_socket.ts keeps it.

import { keepSocket, pageSocketUrl, type SocketDeps } from './kept_socket';
import type { DsnStatus } from './records';

/** The socket address for a page location: "wss:" under https, "ws:" otherwise. */
export function dsnSocketUrl(location: { protocol: string; host: string }): string {
  return pageSocketUrl(location, '/ws/dsn');
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Whether a parsed message has the shape the drawer and the cards walk: an
 * object with a text `timestamp` and a `stations` array of objects, each
 * with a `dishes` array of objects. Field values are checked where they are
 * shown.
 */
export function isDsnSnapshot(value: unknown): value is DsnStatus {
  if (!isRecord(value) || typeof value.timestamp !== 'string' || !Array.isArray(value.stations)) return false;
  return value.stations.every(
    (station) => isRecord(station) && Array.isArray(station.dishes) && station.dishes.every(isRecord),
  );
}

export type DsnSocketDeps = SocketDeps;

/**
 * Opens the DSN socket and keeps it open (see keepSocket). Messages that are
 * not JSON, or not shaped like a snapshot, are dropped.
 */
export function keepDsnSocket(url: string, onStatus: (status: DsnStatus) => void, deps: DsnSocketDeps): void {
  keepSocket(
    url,
    {
      onJson: (message) => {
        if (isDsnSnapshot(message)) onStatus(message);
      },
    },
    deps,
  );
}
