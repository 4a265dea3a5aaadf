// Fallback mode's WebSockets on the page's own host: each one opened at
// start-up and reopened after every close, for ever.

const FIRST_DELAY_MS = 1000;
const MAX_DELAY_MS = 60000;

/** A socket address on the page's own host: "wss:" under https, "ws:" otherwise. */
export function pageSocketUrl(location: { protocol: string; host: string }, path: string): string {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${path}`;
}

export interface SocketDeps {
  createSocket: (url: string) => WebSocket;
  /** Uniform in [0, 1). */
  random: () => number;
  schedule: (callback: () => void, delayMs: number) => void;
}

export interface SocketHandlers {
  /** Every message that is JSON, parsed; the others are dropped without a report. */
  onJson: (message: unknown) => void;
  /** Every successful open; `reopened` is false only for the first one. */
  onOpen?: (reopened: boolean) => void;
}

/**
 * Opens the socket and keeps it open. After a close it waits the current
 * delay times a factor drawn from [0.5, 1.5), then doubles the delay up to
 * 60 s; a successful open resets the delay to 1 s.
 */
export function keepSocket(url: string, handlers: SocketHandlers, deps: SocketDeps): void {
  let delayMs = FIRST_DELAY_MS;
  let opened = false;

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
      const reopened = opened;
      opened = true;
      handlers.onOpen?.(reopened);
    };
    socket.onmessage = (ev) => {
      let message: unknown;
      try {
        message = JSON.parse(String(ev.data));
      } catch {
        return;
      }
      handlers.onJson(message);
    };
    socket.onclose = () => scheduleReconnect();
  };

  const scheduleReconnect = (): void => {
    deps.schedule(open, delayMs * (0.5 + deps.random()));
    delayMs = Math.min(delayMs * 2, MAX_DELAY_MS);
  };

  open();
}
