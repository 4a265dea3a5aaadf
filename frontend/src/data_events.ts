// The host's announcements about its data, by name, in both modes: inside the
// host they are its events; in fallback mode they come over the WebSocket
// "/ws/events" of the page's own host as {"event": name, "payload": json}.

import { keepSocket, pageSocketUrl, type SocketDeps } from './kept_socket';
import { readServiceStatus } from './freshness';
import type { ServiceStatus } from './records';

/** The announcements the page follows, by event name. */
export const DATA_EVENT_NAMES = ['trajectories:updated', 'missions:updated', 'status:updated'] as const;

export interface DataEventHandlers {
  /** Samples were stored for these series keys; null: any key may have changed. */
  trajectoriesStored(keys: string[] | null): void;
  /** The catalogue changed. */
  catalogueChanged(): void;
  /** A source's status changed. */
  statusChanged(status: ServiceStatus): void;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The keys of a "trajectories:updated" payload; null (every key) when the
 * payload has no list, so that a malformed announcement costs requests
 * rather than leaving stale samples in place.
 */
export function storedKeys(payload: unknown): string[] | null {
  if (!isRecord(payload) || !Array.isArray(payload['keys'])) return null;
  return payload['keys'].filter((k): k is string => typeof k === 'string');
}

/** Hands one announcement to its handler; unknown names and malformed statuses are dropped. */
export function dispatchDataEvent(name: string, payload: unknown, handlers: DataEventHandlers): void {
  switch (name) {
    case 'trajectories:updated':
      handlers.trajectoriesStored(storedKeys(payload));
      return;
    case 'missions:updated':
      handlers.catalogueChanged();
      return;
    case 'status:updated': {
      const status = readServiceStatus(payload);
      if (status) handlers.statusChanged(status);
      return;
    }
    default:
  }
}

/** The events socket's address for a page location. */
export function eventsSocketUrl(location: { protocol: string; host: string }): string {
  return pageSocketUrl(location, '/ws/events');
}

/**
 * Keeps the events socket open (see keepSocket) and dispatches its messages.
 * Announcements made while it was closed are lost, so every reopening counts
 * as a catalogue change and a store of every key.
 */
export function keepEventsSocket(url: string, handlers: DataEventHandlers, deps: SocketDeps): void {
  keepSocket(
    url,
    {
      onJson: (message) => {
        if (isRecord(message) && typeof message['event'] === 'string') {
          dispatchDataEvent(message['event'], message['payload'], handlers);
        }
      },
      onOpen: (reopened) => {
        if (!reopened) return;
        handlers.catalogueChanged();
        handlers.trajectoriesStored(null);
      },
    },
    deps,
  );
}
