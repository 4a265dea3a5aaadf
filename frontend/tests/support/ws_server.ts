// Real WebSocket servers on 127.0.0.1 for the page sockets' unit tests, and
// a client that behaves like a browser's: what each test starts is closed,
// its clients cut, after the test.

import { afterEach } from 'vitest';
import WebSocket, { WebSocketServer } from 'ws';

/** Resolves when check() holds; fails the test after the time-out. */
export async function until(check: () => boolean, what: string, timeoutMs = 5000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/** A ws client that, like a browser's, reports a failed connection only as events. */
export function browserLikeSocket(url: string): globalThis.WebSocket {
  const socket = new WebSocket(url);
  socket.on('error', () => undefined);
  return socket as unknown as globalThis.WebSocket;
}

export function closeServer(server: WebSocketServer): Promise<void> {
  for (const client of server.clients) client.terminate();
  return new Promise<void>((resolve) => server.close(() => resolve()));
}

/** A starter of servers (port 0: a free one), each closed after the test that started it. */
export function useWsServers(): (port?: number) => Promise<WebSocketServer> {
  const started: WebSocketServer[] = [];
  afterEach(async () => {
    await Promise.all(started.splice(0).map(closeServer));
  });
  return (port = 0) =>
    new Promise((resolve) => {
      const server: WebSocketServer = new WebSocketServer({ host: '127.0.0.1', port }, (): void => resolve(server));
      started.push(server);
    });
}
