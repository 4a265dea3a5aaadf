// The data operations in both modes: inside the host (a stand-in bridge
// object) and against a web server on 127.0.0.1.

import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { isHostPresent, loadMissions, loadStatus, loadTrajectory, onDataEvents, onDsnUpdate } from '../../src/bridge';
import type { OrbelinHost } from '../../src/host';
import { getVersion } from '../../src/shell/app';
import { closeCurrentWindow } from '../../src/shell/window';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('fallback mode', () => {
  let server: http.Server;
  let origin = '';
  const requests: string[] = [];

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      requests.push(req.url ?? '');
      if (req.url === '/api/missions') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('[{"id":"voyager-1"}]');
      } else if (req.url === '/api/missions/voyager-2/trajectory') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('{ not json');
      } else if (req.url === '/api/missions/artemis-2-moon/trajectory') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('[{"x":1}]');
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  // The page's requests are relative to its origin; Node needs it spelled out.
  function servePageFrom(base: string): void {
    const realFetch = globalThis.fetch;
    vi.stubGlobal('fetch', (path: string) => realFetch(new URL(path, base)));
  }

  test('is chosen when no host bridge exists', () => {
    vi.stubGlobal('window', {});
    expect(isHostPresent()).toBe(false);
  });

  test('reads the catalogue and trajectories from the page origin', async () => {
    servePageFrom(origin);
    vi.stubGlobal('window', {});
    expect(await loadMissions()).toEqual([{ id: 'voyager-1' }]);
    expect(await loadTrajectory('artemis-2-moon')).toEqual([{ x: 1 }]);
    expect(requests).toContain('/api/missions/artemis-2-moon/trajectory');
  });

  test('a status outside 2xx fails with the operation\'s message', async () => {
    servePageFrom(origin);
    vi.stubGlobal('window', {});
    await expect(loadTrajectory('voyager-1')).rejects.toThrow(/^Trajectory for voyager-1 not found$/);

    const failing = http.createServer((_req, res) => {
      res.writeHead(404);
      res.end('missing');
    });
    await new Promise<void>((resolve) => failing.listen(0, '127.0.0.1', resolve));
    servePageFrom(`http://127.0.0.1:${(failing.address() as AddressInfo).port}`);
    await expect(loadMissions()).rejects.toThrow(/^Failed to fetch missions$/);
    await new Promise<void>((resolve) => failing.close(() => resolve()));
  });

  test('a body that is not JSON fails with the parser\'s error', async () => {
    servePageFrom(origin);
    vi.stubGlobal('window', {});
    await expect(loadTrajectory('voyager-2')).rejects.toThrow(SyntaxError);
  });

  test('revalidates a trajectory past the browser cache only when asked to', async () => {
    const inits: Array<RequestInit | undefined> = [];
    const realFetch = globalThis.fetch;
    vi.stubGlobal('fetch', (path: string, init?: RequestInit) => {
      inits.push(init);
      return realFetch(new URL(path, origin), init);
    });
    vi.stubGlobal('window', {});
    await loadTrajectory('artemis-2-moon');
    await loadTrajectory('artemis-2-moon', { revalidate: true });
    expect(inits).toEqual([undefined, { cache: 'no-cache' }]);
  });

  test('a status report that is not one fails', async () => {
    const server = http.createServer((_req, res) => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"horizons": {}}');
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    servePageFrom(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    vi.stubGlobal('window', {});
    await expect(loadStatus()).rejects.toThrow(/malformed/);
    await new Promise<void>((resolve) => server.close(() => resolve()));
  });
});

describe('host mode', () => {
  function stubHost(): { host: OrbelinHost; calls: unknown[][]; emit: (event: string, payload: unknown) => void } {
    const calls: unknown[][] = [];
    const listeners = new Map<string, (payload: unknown) => void>();
    const host: OrbelinHost = {
      invoke: async (command, args) => {
        calls.push([command, args]);
        if (command === 'get_trajectory' && (args as { missionId: string }).missionId === 'bad') {
          throw 'Mission store unavailable';
        }
        if (command === 'get_status') return { as_of: '2026-04-03T12:00:00Z', horizons: null };
        return command === 'get_missions' ? [{ id: 'jwst' }] : [];
      },
      listen: async (event, callback) => {
        listeners.set(event, callback);
        return () => listeners.delete(event);
      },
      app: { getVersion: async () => '1.0.0' },
      window: { close: async () => undefined },
    };
    vi.stubGlobal('window', { __ORBELIN__: host });
    return { host, calls, emit: (event, payload) => listeners.get(event)?.(payload) };
  }

  test('uses the host commands with their argument names', async () => {
    const { calls } = stubHost();
    expect(isHostPresent()).toBe(true);
    expect(await loadMissions()).toEqual([{ id: 'jwst' }]);
    expect(await loadTrajectory('artemis-2-moon', { revalidate: true })).toEqual([]);
    // A source the report does not describe counts as not configured.
    expect((await loadStatus()).horizons.configured).toBe(false);
    expect(calls).toEqual([
      ['get_missions', undefined],
      ['get_trajectory', { missionId: 'artemis-2-moon' }],
      ['get_status', undefined],
    ]);
  });

  test('a failing command fails the operation with the host\'s error text', async () => {
    stubHost();
    await expect(loadTrajectory('bad')).rejects.toBe('Mission store unavailable');
  });

  test('forwards the events; the catalogue callback gets no argument', async () => {
    const { emit } = stubHost();
    const handlers = { trajectoriesStored: vi.fn(), catalogueChanged: vi.fn(), statusChanged: vi.fn() };
    const snapshots = vi.fn();
    onDataEvents(handlers);
    onDsnUpdate(snapshots);
    await Promise.resolve();
    emit('missions:updated', null);
    emit('dsn:update', { timestamp: '2026-04-03T12:00:00Z', stations: [] });
    emit('trajectories:updated', { keys: ['artemis-2', 'artemis-2-moon'], stored_at: '2026-04-03T12:00:00Z' });
    emit('status:updated', { as_of: '2026-04-03T12:00:00Z' });
    expect(handlers.catalogueChanged).toHaveBeenCalledWith();
    expect(snapshots).toHaveBeenCalledWith({ timestamp: '2026-04-03T12:00:00Z', stations: [] });
    expect(handlers.trajectoriesStored).toHaveBeenCalledWith(['artemis-2', 'artemis-2-moon']);
    expect(handlers.statusChanged.mock.calls[0]![0]).toMatchObject({ as_of: '2026-04-03T12:00:00Z' });
  });

  test('the shell calls ask the same host object, and fail without one or on a refusal', async () => {
    const { host } = stubHost();
    let closes = 0;
    host.window.close = async () => {
      closes += 1;
    };
    expect(await getVersion()).toBe('1.0.0');
    await closeCurrentWindow();
    expect(closes).toBe(1);
    host.window.close = async () => Promise.reject(new Error('not allowed'));
    await expect(closeCurrentWindow()).rejects.toThrow('not allowed');
    host.app.getVersion = async () => 7 as unknown as string;
    await expect(getVersion()).rejects.toThrow(/no version text/);
    vi.stubGlobal('window', {});
    await expect(getVersion()).rejects.toThrow(/No host/);
    await expect(closeCurrentWindow()).rejects.toThrow(/No host/);
  });
});
