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
 * JSON are dropped.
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
      let status: DsnStatus;
      try {
        status = JSON.parse(String(ev.data)) as DsnStatus;
      } catch {
        return;
      }
      onStatus(status);
    };
    socket.onclose = () => scheduleReconnect();
  };

  const scheduleReconnect = (): void => {
    deps.schedule(open, delayMs * (0.5 + deps.random()));
    delayMs = Math.min(delayMs * 2, MAX_DELAY_MS);
  };

  open();
}
