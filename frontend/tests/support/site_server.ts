// A small web server on 127.0.0.1 for the browser tests: it serves the built
// page under the host's content-security policy (with a fresh nonce in place
// of the placeholder) and, for fallback mode, the missions and status API
// and the DSN and events WebSockets that a web server would offer.

import { createHash, randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { WebSocketServer, type WebSocket } from 'ws';
import { NONCE_PLACEHOLDER } from '../../tools/analytics_tag';

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
};

export interface FallbackApi {
  /** The catalogue, or a status code to answer instead. */
  missions: unknown[] | number;
  /**
   * Samples by key; a key that is absent answers 404. Read at each request:
   * a test changes the samples by changing this object.
   */
  trajectories: Record<string, unknown[]>;
  /** The status report; absent: /api/status answers 404. Read at each request. */
  status?: unknown;
}

export interface SiteServerOptions {
  siteDir: string;
  api?: FallbackApi;
  /** Accept WebSocket connections on /ws/dsn. */
  dsnSocket?: boolean;
  /** Accept WebSocket connections on /ws/events; each new one is first sent the status report. */
  eventsSocket?: boolean;
}

/** One answer to a trajectory request. */
export interface TrajectoryAnswer {
  path: string;
  /** The If-None-Match the browser sent, if any. */
  ifNoneMatch: string | null;
  status: number;
}

export interface SiteServer {
  origin: string;
  /** Request paths in arrival order. */
  requests: string[];
  /** Paths of WebSocket upgrade requests, in order. */
  socketUpgrades: string[];
  /** Open DSN sockets. */
  sockets: Set<WebSocket>;
  /** Sends a snapshot (or raw text) to every open DSN socket. */
  broadcast(message: string): void;
  /** Closes every open DSN socket from the server's side. */
  dropSockets(): void;
  /** Resolves when the n-th DSN connection (1-based) has opened; rejects after the time-out. */
  waitForConnection(n: number, timeoutMs?: number): Promise<void>;
  /** Trajectory requests that reached the server, in order, with their answers. */
  trajectoryAnswers: TrajectoryAnswer[];
  /** Sends {"event", "payload"} to every open events socket. */
  sendEvent(event: string, payload: unknown): void;
  /** Closes every open events socket from the server's side. */
  dropEventSockets(): void;
  /** Resolves when the n-th events connection (1-based) has opened; rejects after the time-out. */
  waitForEventConnection(n: number, timeoutMs?: number): Promise<void>;
  /**
   * Keeps a stand-in host's data (JSON) for a page to read before its
   * scripts run, and returns the path to ask for it at; such requests are
   * not counted in `requests`.
   */
  keepHostData(json: string): string;
  close(): Promise<void>;
}

/** The policy the host applies, with this response's nonce. */
export function contentSecurityPolicy(nonce: string): string {
  return `default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-${nonce}'`;
}

export async function startSiteServer(options: SiteServerOptions): Promise<SiteServer> {
  const requests: string[] = [];
  const socketUpgrades: string[] = [];
  const sockets = new Set<WebSocket>();
  let connections = 0;
  const connectionWaiters: Array<{ n: number; resolve: () => void }> = [];
  const eventSockets = new Set<WebSocket>();
  let eventConnections = 0;
  const eventWaiters: Array<{ n: number; resolve: () => void }> = [];
  const trajectoryAnswers: TrajectoryAnswer[] = [];
  const hostData = new Map<string, string>();

  const server = http.createServer((req, res) => {
    void handle(req, res).catch((err: unknown) => {
      res.writeHead(500);
      res.end(String(err));
    });
  });

  async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const kept = hostData.get(url.pathname);
    if (kept !== undefined) {
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(kept);
      return;
    }
    requests.push(url.pathname);
    const api = options.api;
    if (api && url.pathname === '/api/missions') {
      if (typeof api.missions === 'number') {
        res.writeHead(api.missions, { 'content-type': 'text/plain' });
        res.end('no missions here');
        return;
      }
      sendJson(res, api.missions);
      return;
    }
    if (api && url.pathname === '/api/status') {
      if (api.status === undefined) {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('no status here');
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-cache' });
      res.end(JSON.stringify(api.status));
      return;
    }
    const trajectory = /^\/api\/missions\/(.+)\/trajectory$/.exec(url.pathname);
    if (api && trajectory) {
      const samples = api.trajectories[decodeURIComponent(trajectory[1]!)];
      const ifNoneMatch = typeof req.headers['if-none-match'] === 'string' ? req.headers['if-none-match'] : null;
      if (!samples) {
        trajectoryAnswers.push({ path: url.pathname, ifNoneMatch, status: 404 });
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
        return;
      }
      // As the product's server: cacheable for a few seconds, with a validator.
      const body = JSON.stringify(samples);
      const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 32)}"`;
      const headers = { 'cache-control': 'public, max-age=10', etag };
      if (ifNoneMatch === etag) {
        trajectoryAnswers.push({ path: url.pathname, ifNoneMatch, status: 304 });
        res.writeHead(304, headers);
        res.end();
        return;
      }
      trajectoryAnswers.push({ path: url.pathname, ifNoneMatch, status: 200 });
      res.writeHead(200, { 'content-type': 'application/json', ...headers });
      res.end(body);
      return;
    }

    const relative = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(options.siteDir, relative);
    if (!file.startsWith(path.resolve(options.siteDir) + path.sep)) {
      res.writeHead(403);
      res.end();
      return;
    }
    let body: Buffer;
    try {
      body = await readFile(file);
    } catch {
      res.writeHead(404);
      res.end();
      return;
    }
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    if (relative === 'index.html') {
      const nonce = randomBytes(16).toString('base64');
      res.writeHead(200, {
        'content-type': type,
        'content-security-policy': contentSecurityPolicy(nonce),
        'cache-control': 'no-store',
      });
      res.end(body.toString('utf8').replaceAll(NONCE_PLACEHOLDER, nonce));
      return;
    }
    res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
    res.end(body);
  }

  function sendJson(res: http.ServerResponse, value: unknown): void {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(value));
  }

  const arrived = (waiters: Array<{ n: number; resolve: () => void }>, count: number): void => {
    for (const waiter of waiters.filter((w) => w.n <= count)) {
      waiters.splice(waiters.indexOf(waiter), 1);
      waiter.resolve();
    }
  };
  const waitFor = (
    waiters: Array<{ n: number; resolve: () => void }>,
    count: () => number,
    what: string,
    n: number,
    timeoutMs: number,
  ): Promise<void> => {
    if (count() >= n) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${what} connection ${n} did not open`)), timeoutMs);
      waiters.push({
        n,
        resolve: () => {
          clearTimeout(timer);
          resolve();
        },
      });
    });
  };

  if (options.dsnSocket || options.eventsSocket) {
    const wss = new WebSocketServer({ noServer: true });
    server.on('upgrade', (req, socket, head) => {
      const pathname = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      socketUpgrades.push(pathname);
      const dsn = options.dsnSocket && pathname === '/ws/dsn';
      const events = options.eventsSocket && pathname === '/ws/events';
      if (!dsn && !events) {
        socket.destroy();
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => {
        if (dsn) {
          sockets.add(ws);
          connections += 1;
          ws.on('close', () => sockets.delete(ws));
          arrived(connectionWaiters, connections);
          return;
        }
        eventSockets.add(ws);
        eventConnections += 1;
        ws.on('close', () => eventSockets.delete(ws));
        if (options.api?.status !== undefined) {
          ws.send(JSON.stringify({ event: 'status:updated', payload: options.api.status }));
        }
        arrived(eventWaiters, eventConnections);
      });
    });
    server.on('close', () => wss.close());
  }

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    socketUpgrades,
    sockets,
    broadcast(message) {
      for (const ws of sockets) ws.send(message);
    },
    dropSockets() {
      for (const ws of sockets) ws.close();
    },
    waitForConnection(n, timeoutMs = 10000) {
      return waitFor(connectionWaiters, () => connections, 'DSN', n, timeoutMs);
    },
    trajectoryAnswers,
    sendEvent(event, payload) {
      for (const ws of eventSockets) ws.send(JSON.stringify({ event, payload }));
    },
    dropEventSockets() {
      for (const ws of eventSockets) ws.close();
    },
    waitForEventConnection(n, timeoutMs = 10000) {
      return waitFor(eventWaiters, () => eventConnections, 'Events', n, timeoutMs);
    },
    keepHostData(json) {
      const at = `/__host-data/${hostData.size + 1}.json`;
      hostData.set(at, json);
      return at;
    },
    close() {
      for (const ws of [...sockets, ...eventSockets]) ws.terminate();
      return new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
    },
  };
}
