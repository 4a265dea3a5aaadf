// A stand-in for the desktop host, injected into the page before its scripts
// run. It answers the commands from fixture data, lets a test emit the
// events, and records what the page asked for.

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
  /** The answer to get_status; absent: the command fails. */
  status?: unknown;
  /** How the host says it renders ("gpu" or "software"); absent: it does not say. */
  rendering?: string;
}

export interface StubHostControl {
  calls: Array<{ command: string; args: unknown }>;
  closeRequests: number;
  /** get_trajectory requests answered by the page's next step, and the most ever at once. */
  trajectoriesInFlight: number;
  maxTrajectoriesInFlight: number;
  /** Emits the event to the page's listeners; "rendering:changed" also changes the bridge's rendering, as the host's does. */
  emit(event: string, payload: unknown): void;
  setMissions(missions: unknown[]): void;
  setTrajectory(key: string, samples: unknown[]): void;
  setStatus(status: unknown): void;
  /** The keys asked for with get_trajectory, in order. */
  trajectoryKeys(): string[];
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
    trajectoriesInFlight: 0,
    maxTrajectoriesInFlight: 0,
    emit(event, payload) {
      if (event === 'rendering:changed') data.rendering = String(payload);
      for (const cb of listeners[event] ?? []) cb(copy(payload));
    },
    setMissions(missions) {
      data.missions = missions;
      delete data.missionsError;
    },
    setTrajectory(key, samples) {
      data.trajectories[key] = samples;
    },
    setStatus(status) {
      data.status = status;
    },
    trajectoryKeys() {
      return control.calls
        .filter((c) => c.command === 'get_trajectory')
        .map((c) => String((c.args as { missionId: unknown }).missionId));
    },
  };
  // Counts a request until it settles. The count drops before the page's own
  // continuation runs (registered first), so a page that waits for each
  // answer before the next request never has two in flight.
  const tracked = (answer: Promise<unknown>): Promise<unknown> => {
    control.trajectoriesInFlight += 1;
    control.maxTrajectoriesInFlight = Math.max(control.maxTrajectoriesInFlight, control.trajectoriesInFlight);
    const done = (): void => {
      control.trajectoriesInFlight -= 1;
    };
    answer.then(done, done);
    return answer;
  };
  window.__stub = control;
  window.__ORBELIN__ = {
    get rendering() {
      return data.rendering;
    },
    invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
      control.calls.push({ command, args: args ?? null });
      if (command === 'get_missions') {
        if (data.missionsError) return Promise.reject(data.missionsError);
        return Promise.resolve(copy(data.missions));
      }
      if (command === 'get_trajectory') {
        const key = String(args?.['missionId']);
        if ((data.failingKeys ?? []).includes(key)) return tracked(Promise.reject(`Trajectory for ${key} failed`));
        if ((empty[key] ?? 0) > 0) {
          empty[key] = (empty[key] ?? 0) - 1;
          return tracked(Promise.resolve([]));
        }
        return tracked(Promise.resolve(copy(data.trajectories[key] ?? [])));
      }
      if (command === 'get_status') {
        if (data.status === undefined) return Promise.reject('Unknown command get_status');
        return Promise.resolve(copy(data.status));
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
