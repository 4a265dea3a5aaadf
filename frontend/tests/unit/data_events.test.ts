// The host's announcements: what a "trajectories:updated" payload names, and
// the fallback events socket against a real WebSocket server on 127.0.0.1
// (reconnect waits recorded instead of slept, and run by the test).

import { describe, expect, test } from 'vitest';
import { browserLikeSocket, until, useWsServers } from '../support/ws_server';
import { eventsSocketUrl, keepEventsSocket, storedKeys, type DataEventHandlers } from '../../src/data_events';

describe('storedKeys', () => {
  test.each([
    ['the listed keys', { keys: ['artemis-2', 'artemis-2-moon'], stored_at: '2026-04-03T12:00:00Z' }, ['artemis-2', 'artemis-2-moon']],
    ['an empty list', { keys: [] }, []],
    ['texts only', { keys: ['jwst', 7, null, 'lucy'] }, ['jwst', 'lucy']],
    ['no list: every key', { stored_at: '2026-04-03T12:00:00Z' }, null],
    ['a list that is not one: every key', { keys: 'jwst' }, null],
    ['no payload: every key', null, null],
  ])('%s', (_name, payload, expected) => {
    expect(storedKeys(payload)).toEqual(expected);
  });
});

test('the events socket sits beside the DSN one on the page\'s own host', () => {
  expect(eventsSocketUrl({ protocol: 'https:', host: 'tracker.example.org' })).toBe('wss://tracker.example.org/ws/events');
  expect(eventsSocketUrl({ protocol: 'http:', host: '127.0.0.1:8080' })).toBe('ws://127.0.0.1:8080/ws/events');
});

describe('keepEventsSocket', () => {
  const startServer = useWsServers();

  test('dispatches well-formed announcements, and after a reopening resyncs everything', async () => {
    const wss = await startServer();
    const { port } = wss.address() as { port: number };
    let connection = 0;
    wss.on('connection', (socket) => {
      connection += 1;
      if (connection > 1) return;
      socket.send('not json');
      socket.send(JSON.stringify({ event: 'trajectories:updated', payload: { keys: ['jwst'], stored_at: '2026-04-03T12:00:00Z' } }));
      socket.send(JSON.stringify({ event: 'status:updated', payload: { horizons: 'no time of writing' } }));
      socket.send(JSON.stringify({ event: 'status:updated', payload: { as_of: '2026-04-03T12:00:00Z' } }));
      socket.send(JSON.stringify({ event: 'missions:updated', payload: null }));
      socket.send(JSON.stringify({ event: 'dsn:update', payload: {} }));
      socket.send(JSON.stringify({ payload: {} }));
      setTimeout(() => socket.close(), 20);
    });

    const seen: string[] = [];
    const handlers: DataEventHandlers = {
      trajectoriesStored: (keys) => seen.push(`stored ${keys === null ? 'every key' : keys.join(',')}`),
      catalogueChanged: () => seen.push('catalogue'),
      statusChanged: (status) => seen.push(`status ${status.as_of}`),
    };
    const pending: Array<() => void> = [];
    const waits: number[] = [];
    keepEventsSocket(`ws://127.0.0.1:${port}/ws/events`, handlers, {
      createSocket: browserLikeSocket,
      random: () => 0.5,
      schedule: (cb, ms) => {
        waits.push(ms);
        pending.push(cb);
      },
    });

    // The first opening is no reason to resync.
    await until(() => pending.length === 1, 'the first close');
    expect(seen).toEqual(['stored jwst', 'status 2026-04-03T12:00:00Z', 'catalogue']);

    pending.shift()!();
    await until(() => seen.length === 5, 'the resync');
    expect(seen.slice(3)).toEqual(['catalogue', 'stored every key']);
    expect(waits).toEqual([1000]);
  });
});
