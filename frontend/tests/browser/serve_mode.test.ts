// The page served by `orbelin --serve` itself, against the offline stand-in:
// real processes, real sockets, the page in Chromium.

import net from 'node:net';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import { installCanvasProbe } from '../support/canvas_probe';
import { launchChromium } from '../support/chromium';
import { ARTIFACTS_DIR } from '../support/fixtures';
import { settleTransitions } from '../support/harness';
import { startServe, startServeFixture, startStandin, type Served, type Standin } from '../support/serve_process';

let browser: Browser;
let standin: Standin;
let served: Served | undefined;

beforeAll(async () => {
  standin = await startStandin();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await standin?.stop();
});
afterEach(async () => {
  if (served) await served.stop();
  served = undefined;
});

interface ServedSocketEvent {
  event: 'create' | 'open' | 'message' | 'close';
  url: string;
  code?: number;
}

/** Records what the page's WebSockets do. */
function installSocketLog(): void {
  const log: ServedSocketEvent[] = [];
  (window as unknown as { __serveSockets: ServedSocketEvent[] }).__serveSockets = log;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      log.push({ event: 'create', url: String(url) });
      this.addEventListener('open', () => log.push({ event: 'open', url: String(url) }));
      this.addEventListener('message', () => log.push({ event: 'message', url: String(url) }));
      this.addEventListener('close', (ev) => log.push({ event: 'close', url: String(url), code: ev.code }));
    }
  };
}

/** The page's two sockets: DSN snapshots, and the host's news. */
const SOCKET_PATHS = ['/ws/dsn', '/ws/events'] as const;

/** How often `event` happened to the sockets on `socketPath`. */
const socketEvents = (page: Page, event: ServedSocketEvent['event'], socketPath: string): Promise<number> =>
  page.evaluate(
    ([e, p]) => window.__serveSockets.filter((s) => s.event === e && new URL(s.url).pathname === p).length,
    [event, socketPath] as const,
  );

/** Opens the page on its real clock: the retries and reconnections run in real time. */
async function openServedPage(origin: string): Promise<{ page: Page; problems: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy|Refused to/i.test(msg.text())) problems.push(msg.text());
  });
  await page.addInitScript(installCanvasProbe);
  await page.addInitScript(installSocketLog);
  await page.goto(`${origin}/`);
  return { page, problems };
}

// The two tests that follow the host's own loops in real time (a DSN poll
// every 15 s, the first trajectory refresh) wait side by side, each with a
// server of its own.
test.concurrent('a browser follows the missions live from orbelin --serve', { timeout: 120000 }, async ({ expect, onTestFinished }) => {
  const served = await startServe(standin);
  onTestFinished(async () => {
    await served.stop();
  });
  const { page, problems } = await openServedPage(served.origin);

  await page.waitForFunction(() => document.querySelectorAll('#mission-list .mission-card[data-id]').length === 13);
  const selected = page.locator('.mission-card.selected');
  const id = await selected.getAttribute('data-id');
  const name = (await selected.locator('.name').textContent())!.trim();
  // The first trajectory refresh against the stand-in takes a while; the page asks again each second.
  await page.waitForFunction((n) => window.__canvas.texts.some((t) => t.text === n), name, { timeout: 90000 });
  // Its card shows figures, or where its samples end when they do not reach the present.
  await page.waitForFunction((i) => {
    const card = document.querySelector(`.mission-card[data-id="${i}"]`);
    return card?.querySelector('.card-metrics') != null || /data (ends|begins) \d{4}-\d{2}-\d{2}/.test(card?.textContent ?? '');
  }, id);
  await page.waitForFunction(() => !window.__canvas.texts.some((t) => t.text === 'Loading trajectory data...'));

  // The snapshot of the last poll comes right after the upgrade, and each new one after it.
  await page.waitForFunction(() => document.getElementById('dsn-timestamp')!.textContent !== '');
  expect(await page.locator('#dsn-stations .dsn-station').count()).toBe(3);
  const first = await page.textContent('#dsn-timestamp');
  await page.waitForFunction((t) => document.getElementById('dsn-timestamp')!.textContent !== t, first, {
    timeout: 25000,
  });
  for (const socketPath of SOCKET_PATHS) expect(await socketEvents(page, 'open', socketPath), socketPath).toBe(1);
  expect(await page.locator('.mission-card .card-dsn').count()).toBeGreaterThan(0);

  await page.click('#dsn-toggle');
  await settleTransitions(page);
  await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'serve-mode.png') });
  expect(problems).toEqual([]);
  await page.context().close();
});

/**
 * Installs window.__cardDistancesKm: each card's distance figure in km
 * ("0.5B km from Sun" gives 5e8), or null for a card without figures. Gone
 * if the page reloads.
 */
function installCardReader(): void {
  window.__cardDistancesKm = () => {
    const scale: Record<string, number> = { B: 1e9, M: 1e6, K: 1e3, '': 1 };
    const out: Record<string, number | null> = {};
    for (const card of document.querySelectorAll<HTMLElement>('#mission-list .mission-card[data-id]')) {
      const text = card.querySelector('.card-metrics')?.textContent ?? '';
      const match = /(-?[\d.]+)([BMK]?) km from/.exec(text);
      out[card.dataset['id']!] = match ? Number(match[1]) * scale[match[2]!]! : null;
    }
    return out;
  };
}

test.concurrent('an open page follows the host: figures, a course change and an outage, with no reload', { timeout: 120000 }, async ({ expect }) => {
  // A stand-in of this test's own: its knobs must not reach the other tests.
  const own = await startStandin();
  let served: Served | undefined;
  try {
    const dsnMs = 2000;
    // The services are down when the host starts, so that nothing is stored
    // before the page is open.
    await own.goOffline(true);
    served = await startServeFixture(own, { dsnMs, trajectoryMs: 4000, requestPauseMs: 20, trajectoryRetryDelayMs: 2000 });
    const { page, problems } = await openServedPage(served.origin);
    await page.evaluate(installCardReader);
    await page.waitForFunction(() => document.querySelectorAll('#mission-list .mission-card[data-id]').length === 13);
    expect(await page.locator('#mission-list .card-metrics').count()).toBe(0);

    // The services come back: every card fills when the host announces the
    // store, the selected one and the others alike, with figures or with
    // where its samples end.
    await own.goOffline(false);
    await page.waitForFunction(
      () => {
        const cards = [...document.querySelectorAll('#mission-list .mission-card[data-id]')];
        return (
          cards.length === 13 &&
          cards.every((c) => c.querySelector('.card-metrics') !== null || /data (ends|begins) \d{4}-\d{2}-\d{2}/.test(c.textContent ?? ''))
        );
      },
      undefined,
      { timeout: 60000 },
    );
    const filled = await page.evaluate(() => window.__cardDistancesKm());
    expect(Object.values(filled).filter((km) => km !== null).length).toBeGreaterThanOrEqual(11);
    expect(await page.locator('#mission-list .mission-card:not(.selected) .card-metrics').count()).toBeGreaterThanOrEqual(10);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'serve-mode-filled.png') });

    // A course change for Voyager 1: its positions move 3 billion km out of
    // the ecliptic, so that its distance from the Sun, under a billion km on
    // the stand-in's orbit, is over two billion after the next refresh.
    const before = filled['voyager-1'];
    expect(before).not.toBeNull();
    expect(before!).toBeLessThan(1e9);
    await own.setCourseOffset(-31, 3e9);
    // (The reader installed above would be gone after a reload.)
    await page.waitForFunction(() => (window.__cardDistancesKm()['voyager-1'] ?? 0) > 2e9, undefined, {
      timeout: 30000,
    });
    const moved = await page.evaluate(() => window.__cardDistancesKm());
    expect(moved['voyager-2']).not.toBeNull();
    expect(moved['voyager-2']!).toBeLessThan(1e9);

    // Everything goes quiet: the badge says so within two DSN polls. (It is
    // live only while the selected mission's samples reach the present: a
    // mission still flying is chosen.)
    await page.click('.mission-card[data-id="voyager-2"]');
    await page.waitForFunction(() => document.querySelector('.live-badge')?.textContent?.startsWith('LIVE'), undefined, {
      timeout: 30000,
    });
    await own.goOffline(true);
    await page.waitForFunction(() => document.querySelector('.live-badge')?.textContent?.startsWith('OFFLINE'), undefined, {
      timeout: 2 * dsnMs + 1000,
      polling: 50,
    });
    expect(await page.textContent('.live-badge')).toMatch(/^OFFLINE · as of \d{2}:\d{2} UTC$/);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'serve-mode-offline.png') });
    expect(problems).toEqual([]);
    await page.context().close();
  } finally {
    await served?.stop();
    await own.stop();
  }
});

test('the page reconnects after the server is stopped and started again', { timeout: 60000 }, async () => {
  served = await startServe(standin);
  const { page, problems } = await openServedPage(served.origin);
  // Waits until `event` has happened more than `count` times on the socket of `socketPath`.
  const waitForMore = (event: ServedSocketEvent['event'], socketPath: string, count: number, timeout = 30000) =>
    page.waitForFunction(
      ([e, p, n]) => window.__serveSockets.filter((s) => s.event === e && new URL(s.url).pathname === p).length > n,
      [event, socketPath, count] as const,
      { timeout },
    );
  for (const socketPath of SOCKET_PATHS) await waitForMore('message', socketPath, 0);

  const port = served.port;
  const stopped = await served.stop('SIGINT');
  served = undefined;
  expect(stopped.code).toBe(0);
  expect(stopped.ms).toBeLessThan(1000);
  // The server said goodbye to each socket with a close frame ("going away"), not a dropped connection.
  for (const socketPath of SOCKET_PATHS) {
    await waitForMore('close', socketPath, 0);
    const codes = await page.evaluate(
      (p) => window.__serveSockets.filter((s) => s.event === 'close' && new URL(s.url).pathname === p).map((s) => s.code),
      socketPath,
    );
    expect(codes[0], socketPath).toBe(1001);
  }

  // Each socket opens again, and hears the new server.
  const heard = await Promise.all(SOCKET_PATHS.map((socketPath) => socketEvents(page, 'message', socketPath)));
  served = await startServe(standin, port);
  for (const [i, socketPath] of SOCKET_PATHS.entries()) {
    await waitForMore('open', socketPath, 1);
    await waitForMore('message', socketPath, heard[i]!, 25000);
  }
  expect(problems).toEqual([]);
  await page.context().close();
});

interface RawAnswer {
  status: number;
  headers: Record<string, string>;
  body: string;
}

/** Sends `head` as written (plus `body`) and reads the answer until the server closes or it is complete. */
function rawRequest(port: number, head: string, body = ''): Promise<RawAnswer> {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no complete answer to ${head.split('\r\n')[0]}`));
    }, 10000);
    const finish = (): boolean => {
      const text = data.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end < 0) return false;
      const [statusLine, ...lines] = text.slice(0, end).split('\r\n');
      const headers: Record<string, string> = {};
      for (const line of lines) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      const status = Number(statusLine!.split(' ')[1]);
      const rest = data.subarray(Buffer.byteLength(text.slice(0, end + 4), 'latin1'));
      const length = headers['content-length'];
      const bodyless = status === 101 || status === 304 || head.startsWith('HEAD ');
      if (!bodyless && length !== undefined && rest.length < Number(length)) return false;
      if (!bodyless && length === undefined && !socket.readableEnded) return false;
      clearTimeout(timer);
      socket.destroy();
      resolve({ status, headers, body: rest.toString('utf8') });
      return true;
    };
    socket.on('data', (chunk) => {
      data = Buffer.concat([data, chunk]);
      finish();
    });
    socket.on('end', () => {
      if (!finish()) reject(new Error(`connection closed without an answer to ${head.split('\r\n')[0]}`));
    });
    socket.on('error', (err) => {
      if (!finish()) reject(err);
    });
    socket.write(head + body);
  });
}

function request(port: number, method: string, target: string, headers: Record<string, string> = {}): Promise<RawAnswer> {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: 127.0.0.1:${port}`];
  for (const [name, value] of Object.entries(headers)) {
    if (name.toLowerCase() === 'host') lines[1] = `Host: ${value}`;
    else lines.push(`${name}: ${value}`);
  }
  return rawRequest(port, lines.join('\r\n') + '\r\n\r\n');
}

const upgrade = (origin?: string): Record<string, string> => ({
  Upgrade: 'websocket',
  Connection: 'Upgrade',
  'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
  'Sec-WebSocket-Version': '13',
  ...(origin ? { Origin: origin } : {}),
});

test('answers HTTP requests by the rules', { timeout: 60000 }, async () => {
  served = await startServe(standin);
  const port = served.port;
  const own = `http://127.0.0.1:${port}`;

  const page = await request(port, 'GET', '/');
  const asset = /src="\.?(\/assets\/[^"]+\.js)"/.exec(page.body)![1]!;
  const style = /href="\.?(\/assets\/[^"]+\.css)"/.exec(page.body)![1]!;
  const missions = await request(port, 'GET', '/api/missions');
  const etag = missions.headers['etag']!;

  const cases: Array<{
    what: string;
    method?: string;
    target: string;
    headers?: Record<string, string>;
    status: number;
    type?: string;
    header?: [string, RegExp];
    body?: string;
  }> = [
    { what: 'the document', target: '/', status: 200, type: 'text/html; charset=utf-8', header: ['cache-control', /^no-store$/] },
    { what: 'the script', target: asset, status: 200, type: 'text/javascript; charset=utf-8', header: ['cache-control', /immutable/] },
    { what: 'the stylesheet', target: style, status: 200, type: 'text/css; charset=utf-8' },
    { what: 'an unknown file', target: '/nothing.html', status: 404 },
    { what: 'a folder (no listing)', target: '/assets/', status: 404 },
    { what: 'a path out of the page', target: '/assets/../../etc/passwd', status: 404 },
    { what: 'an escaped path out of the page', target: '/%2e%2e/%2e%2e/etc/passwd', status: 404 },
    { what: 'the catalogue', target: '/api/missions', status: 200, type: 'application/json', header: ['cache-control', /^public, max-age=\d+$/] },
    { what: 'the catalogue, unchanged', target: '/api/missions', headers: { 'If-None-Match': etag }, status: 304, header: ['etag', /^"/] },
    { what: 'the catalogue, another tag', target: '/api/missions', headers: { 'If-None-Match': '"other"' }, status: 200 },
    { what: 'the catalogue, HEAD', method: 'HEAD', target: '/api/missions', status: 200, type: 'application/json' },
    { what: 'a mission trajectory', target: '/api/missions/artemis-2/trajectory', status: 200, type: 'application/json' },
    { what: 'the Moon of a crewed lunar mission', target: '/api/missions/artemis-2-moon/trajectory', status: 200 },
    // A key that names no series gets what a series not stored yet gets, as the desktop command answers.
    { what: 'an unknown mission', target: '/api/missions/no-such-mission/trajectory', status: 200, type: 'application/json', header: ['cache-control', /^no-cache$/], body: '[]' },
    { what: 'the status', target: '/api/status', status: 200, type: 'application/json', header: ['cache-control', /^no-cache$/] },
    { what: 'the status, HEAD', method: 'HEAD', target: '/api/status', status: 200, type: 'application/json' },
    { what: 'the Moon of another mission', target: '/api/missions/voyager-1-moon/trajectory', status: 200, body: '[]' },
    { what: 'a whole flight', target: '/api/missions/voyager-1-flight/trajectory', status: 200, type: 'application/json' },
    { what: 'a POST', method: 'POST', target: '/api/missions', headers: { 'Content-Length': '0' }, status: 405, header: ['allow', /^GET, HEAD$/] },
    { what: 'a DELETE', method: 'DELETE', target: '/', status: 405 },
    { what: 'a declared body over the limit', target: '/api/missions', headers: { 'Content-Length': '10000000' }, status: 413 },
    { what: 'a chunked body', target: '/api/missions', headers: { 'Transfer-Encoding': 'chunked' }, status: 413 },
    { what: 'two lengths (read two ways behind a proxy)', target: '/api/missions', headers: { 'Content-Length': '0', 'content-length': '5' }, status: 400 },
    { what: 'two hosts', target: '/api/missions', headers: { 'X-A': 'b\r\nHost: rebind.example' }, status: 400 },
    { what: 'headers over the limit', target: '/', headers: { 'X-Filler': 'x'.repeat(20000) }, status: 431 },
    { what: 'a target over the limit', target: `/?${'q'.repeat(20000)}`, status: 414 },
    { what: 'a foreign Host on loopback (DNS rebinding)', target: '/api/missions', headers: { Host: `rebind.example:${port}` }, status: 403 },
    { what: 'localhost as Host', target: '/api/missions', headers: { Host: `localhost:${port}` }, status: 200 },
    { what: 'a cross-origin WebSocket', target: '/ws/dsn', headers: upgrade('http://evil.example'), status: 403 },
    { what: 'a WebSocket of another port', target: '/ws/dsn', headers: upgrade('http://127.0.0.1:1'), status: 403 },
    { what: 'a same-origin WebSocket', target: '/ws/dsn', headers: upgrade(own), status: 101 },
    { what: 'a WebSocket from no page at all', target: '/ws/dsn', headers: upgrade(), status: 101 },
    { what: 'a cross-origin events socket', target: '/ws/events', headers: upgrade('http://evil.example'), status: 403 },
    { what: 'a same-origin events socket', target: '/ws/events', headers: upgrade(own), status: 101 },
    { what: 'an events socket from no page at all', target: '/ws/events', headers: upgrade(), status: 101 },
  ];
  for (const c of cases) {
    const answer = await request(port, c.method ?? 'GET', c.target, c.headers);
    expect.soft(answer.status, c.what).toBe(c.status);
    expect.soft(answer.headers['x-content-type-options'], c.what).toBe('nosniff');
    if (c.type) expect.soft(answer.headers['content-type'], c.what).toBe(c.type);
    if (c.header) expect.soft(answer.headers[c.header[0]], c.what).toMatch(c.header[1]);
    if (c.body !== undefined) expect.soft(answer.body, c.what).toBe(c.body);
    if (c.status === 304 || c.method === 'HEAD') expect.soft(answer.body, c.what).toBe('');
  }

  // However many ranges are asked for, the answer is the whole catalogue once.
  const ranged = await request(port, 'GET', '/api/missions', { Range: `bytes=${'0-,'.repeat(1000)}0-` });
  expect(ranged.headers['content-range']).toBeUndefined();
  expect(ranged.body).toBe(missions.body);

  // Each document has a nonce of its own, in its policy and in its script tag.
  const again = await request(port, 'GET', '/');
  const nonceOf = (a: RawAnswer): string => /'nonce-([^']+)'/.exec(a.headers['content-security-policy']!)![1]!;
  expect(nonceOf(again)).not.toBe(nonceOf(page));
  expect(page.headers['content-security-policy']).toMatch(/^default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-/);
  expect(page.headers['content-security-policy']).toMatch(/; frame-ancestors 'none'$/);
  expect(page.body).not.toContain('__ORBELIN_NONCE__');
  expect(JSON.parse(missions.body)).toHaveLength(13);
  const status = JSON.parse((await request(port, 'GET', '/api/status')).body) as Record<string, unknown>;
  expect(Object.keys(status)).toEqual(['as_of', 'horizons', 'dsn', 'catalogue']);
});

declare global {
  interface Window {
    __serveSockets: ServedSocketEvent[];
    __cardDistancesKm: () => Record<string, number | null>;
  }
}
