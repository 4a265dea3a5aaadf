// A stand-in for the desktop host, injected into the page before its scripts
// run. It answers the two commands from fixture data, lets a test emit the
// two events, and records what the page asked for.

export interface StubHostData {
  missions: unknown[];
  /** Samples by key (mission id or id + "-moon"). */
  trajectories: Record<string, unknown[]>;
  /** Keys answered with [] this many times before their samples. */
  emptyAnswers?: Record<string, number>;
  /** Reject get_missions with this text (until setMissions). */
  missionsError?: string;
  /** Reject get_trajectory for these keys with the host's error text. */
  failingKeys?: string[];
  /** The version; null makes the version call fail. */
  version?: string | null;
}

export interface StubHostControl {
  calls: Array<{ command: string; args: unknown }>;
  closeRequests: number;
  emit(event: string, payload: unknown): void;
  setMissions(missions: unknown[]): void;
  setTrajectory(key: string, samples: unknown[]): void;
}

declare global {
  interface Window {
    __stub: StubHostControl;
  }
}

/** Runs inside the page (serialised by the test driver): no outside references. */
export function installStubHost(data: StubHostData): void {
  const listeners: Record<string, Array<(payload: unknown) => void>> = {};
  const empty: Record<string, number> = { ...(data.emptyAnswers ?? {}) };
  const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
  const control: StubHostControl = {
    calls: [],
    closeRequests: 0,
    emit(event, payload) {
      for (const cb of listeners[event] ?? []) cb(copy(payload));
    },
    setMissions(missions) {
      data.missions = missions;
      delete data.missionsError;
    },
    setTrajectory(key, samples) {
      data.trajectories[key] = samples;
    },
  };
  window.__stub = control;
  window.__ORBELIN__ = {
    invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
      control.calls.push({ command, args: args ?? null });
      if (command === 'get_missions') {
        if (data.missionsError) return Promise.reject(data.missionsError);
        return Promise.resolve(copy(data.missions));
      }
      if (command === 'get_trajectory') {
        const key = String(args?.['missionId']);
        if ((data.failingKeys ?? []).includes(key)) return Promise.reject(`Trajectory for ${key} failed`);
        if ((empty[key] ?? 0) > 0) {
          empty[key] = (empty[key] ?? 0) - 1;
          return Promise.resolve([]);
        }
        return Promise.resolve(copy(data.trajectories[key] ?? []));
      }
      return Promise.reject(`Unknown command ${command}`);
    },
    listen(event: string, callback: (payload: unknown) => void): Promise<() => void> {
      (listeners[event] ??= []).push(callback);
      return Promise.resolve(() => {
        listeners[event] = (listeners[event] ?? []).filter((cb) => cb !== callback);
      });
    },
    app: {
      getVersion: () =>
        data.version === null ? Promise.reject('not allowed') : Promise.resolve(data.version ?? '0.3.1'),
    },
    window: {
      close: () => {
        control.closeRequests += 1;
        return Promise.resolve();
      },
    },
  };
}
