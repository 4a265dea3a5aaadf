// Fallback mode's DSN feed: a WebSocket on the page's own host that pushes
// one DsnStatus per text message, reopened after every close for ever.

import type { DsnStatus } from './records';

const FIRST_DELAY_MS = 1000;
const MAX_DELAY_MS = 60000;

/** The socket address for a page location: "wss:" under https, "ws:" otherwise. */
export function dsnSocketUrl(location: { protocol: string; host: string }): string {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}/ws/dsn`;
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

export interface DsnSocketDeps {
  createSocket: (url: string) => WebSocket;
  /** Uniform in [0, 1). */
  random: () => number;
  schedule: (callback: () => void, delayMs: number) => void;
}

/**
 * Opens the socket and keeps it open. After a close it waits the current
 * delay times a factor drawn from [0.5, 1.5), then doubles the delay up to
 * 60 s; a successful open resets the delay to 1 s. Messages that are not
 * JSON, or not shaped like a snapshot, are dropped.
 */
export function keepDsnSocket(
  url: string,
  onStatus: (status: DsnStatus) => void,
  deps: DsnSocketDeps,
): void {
  let delayMs = FIRST_DELAY_MS;

  const open = (): void => {
    let socket: WebSocket;
    try {
      socket = deps.createSocket(url);
    } catch {
      // A malformed address throws at once; treat it like a failed attempt.
      scheduleReconnect();
      return;
    }
    socket.onopen = () => {
      delayMs = FIRST_DELAY_MS;
    };
    socket.onmessage = (ev) => {
      let message: unknown;
      try {
        message = JSON.parse(String(ev.data));
      } catch {
        return;
      }
      if (isDsnSnapshot(message)) onStatus(message);
    };
    socket.onclose = () => scheduleReconnect();
  };

  const scheduleReconnect = (): void => {
    deps.schedule(open, delayMs * (0.5 + deps.random()));
    delayMs = Math.min(delayMs * 2, MAX_DELAY_MS);
  };

  open();
}
