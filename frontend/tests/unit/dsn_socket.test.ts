// The fallback DSN socket against a real WebSocket server on 127.0.0.1. The
// reconnect waits are recorded instead of slept, and run by the test.

import type { AddressInfo } from 'node:net';
import { describe, expect, test } from 'vitest';
import { dsnSocketUrl, isDsnSnapshot, keepDsnSocket } from '../../src/dsn_socket';
import type { DsnStatus } from '../../src/records';
import { browserLikeSocket, closeServer, until, useWsServers } from '../support/ws_server';

describe('dsnSocketUrl', () => {
  test.each([
    [{ protocol: 'https:', host: 'tracker.example.org' }, 'wss://tracker.example.org/ws/dsn'],
    [{ protocol: 'http:', host: '127.0.0.1:8080' }, 'ws://127.0.0.1:8080/ws/dsn'],
    [{ protocol: 'orbelin:', host: 'localhost' }, 'ws://localhost/ws/dsn'],
  ])('%o gives %s', (location, url) => {
    expect(dsnSocketUrl(location)).toBe(url);
  });
});

describe('isDsnSnapshot', () => {
  const dish = { dish: 'DSS24', target: 'JWST' };
  test.each([
    ['an empty snapshot', { timestamp: '2026-04-03T12:00:00Z', stations: [] }, true],
    ['a station with a dish', { timestamp: 't', stations: [{ name: 'Goldstone', dishes: [dish] }] }, true],
    ['null', null, false],
    ['a number', 42, false],
    ['a text', 'snapshot', false],
    ['an array', [], false],
    ['no stations', { timestamp: 't' }, false],
    ['stations not an array', { timestamp: 't', stations: {} }, false],
    ['a timestamp that is not text', { timestamp: 17, stations: [] }, false],
    ['a null station', { timestamp: 't', stations: [null] }, false],
    ['a station without dishes', { timestamp: 't', stations: [{ name: 'Goldstone' }] }, false],
    ['a null dish', { timestamp: 't', stations: [{ name: 'Goldstone', dishes: [dish, null] }] }, false],
  ])('%s', (_name, value, expected) => {
    expect(isDsnSnapshot(value)).toBe(expected);
  });
});

describe('keepDsnSocket', () => {
  const startServer = useWsServers();

  test('retries with doubling waits up to a minute, and starts again at one second after an open', async () => {
    // Find a free port, then leave it closed so that every attempt fails.
    const probe = await startServer();
    const port = (probe.address() as AddressInfo).port;
    await closeServer(probe);

    const waits: number[] = [];
    const pending: Array<() => void> = [];
    const received: DsnStatus[] = [];
    keepDsnSocket(`ws://127.0.0.1:${port}/ws/dsn`, (s) => received.push(s), {
      createSocket: browserLikeSocket,
      random: () => 0.5,
      schedule: (cb, ms) => {
        waits.push(ms);
        pending.push(cb);
      },
    });

    for (let attempt = 1; attempt <= 8; attempt++) {
      await until(() => pending.length === 1, `close ${attempt}`);
      if (attempt < 8) pending.shift()!();
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000]);

    // Now the server is up: the next attempt opens, gets a snapshot, and is dropped.
    const wss = await startServer(port);
    wss.on('connection', (socket) => {
      socket.send('not json');
      socket.send('null');
      socket.send(JSON.stringify({ timestamp: '2026-04-03T12:00:00Z', stations: [null] }));
      socket.send(JSON.stringify({ timestamp: '2026-04-03T12:00:00Z', stations: [] }));
      setTimeout(() => socket.close(), 20);
    });
    pending.shift()!();
    await until(() => pending.length === 1, 'the close after an open');
    expect(received).toEqual([{ timestamp: '2026-04-03T12:00:00Z', stations: [] }]);
    expect(waits.at(-1)).toBe(1000);
  });

  test('each wait lies between half and one and a half times the delay', async () => {
    const probe = await startServer();
    const port = (probe.address() as AddressInfo).port;
    await closeServer(probe);

    const draws = [0, 0.999999];
    const waits: number[] = [];
    const pending: Array<() => void> = [];
    keepDsnSocket(`ws://127.0.0.1:${port}/ws/dsn`, () => undefined, {
      createSocket: browserLikeSocket,
      random: () => draws.shift() ?? 0.5,
      schedule: (cb, ms) => {
        waits.push(ms);
        pending.push(cb);
      },
    });
    await until(() => pending.length === 1, 'first close');
    pending.shift()!();
    await until(() => pending.length === 1, 'second close');
    expect(waits[0]).toBe(500);
    expect(waits[1]).toBeCloseTo(2999.998, 6);
  });

  test('an address the socket cannot take counts as a failed attempt', () => {
    const waits: number[] = [];
    keepDsnSocket('not an address', () => undefined, {
      createSocket: () => {
        throw new SyntaxError('bad address');
      },
      random: () => 0.5,
      schedule: (_cb, ms) => waits.push(ms),
    });
    expect(waits).toEqual([1000]);
  });
});
