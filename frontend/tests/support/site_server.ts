// A small web server on 127.0.0.1 for the browser tests: it serves the built
// page under the host's content-security policy (with a fresh nonce in place
// of the placeholder) and, for fallback mode, the missions API and the DSN
// WebSocket that a web server would offer.

import { randomBytes } from 'node:crypto';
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
  /** Samples by key; a key that is absent answers 404. */
  trajectories: Record<string, unknown[]>;
}

export interface SiteServerOptions {
  siteDir: string;
  api?: FallbackApi;
  /** Accept WebSocket connections on /ws/dsn. */
  dsnSocket?: boolean;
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

  const server = http.createServer((req, res) => {
    void handle(req, res).catch((err: unknown) => {
      res.writeHead(500);
      res.end(String(err));
    });
  });

  async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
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
    const trajectory = /^\/api\/missions\/(.+)\/trajectory$/.exec(url.pathname);
    if (api && trajectory) {
      const samples = api.trajectories[decodeURIComponent(trajectory[1]!)];
      if (!samples) {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('not found');
        return;
      }
      sendJson(res, samples);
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

  if (options.dsnSocket) {
    const wss = new WebSocketServer({ noServer: true });
    server.on('upgrade', (req, socket, head) => {
      const pathname = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      socketUpgrades.push(pathname);
      if (pathname !== '/ws/dsn') {
        socket.destroy();
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => {
        sockets.add(ws);
        connections += 1;
        ws.on('close', () => sockets.delete(ws));
        for (const waiter of connectionWaiters.filter((w) => w.n <= connections)) {
          connectionWaiters.splice(connectionWaiters.indexOf(waiter), 1);
          waiter.resolve();
        }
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
      if (connections >= n) return Promise.resolve();
      return new Promise<void>((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`DSN connection ${n} did not open`)), timeoutMs);
        connectionWaiters.push({
          n,
          resolve: () => {
            clearTimeout(timer);
            resolve();
          },
        });
      });
    },
    close() {
      for (const ws of sockets) ws.terminate();
      return new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
    },
  };
}
