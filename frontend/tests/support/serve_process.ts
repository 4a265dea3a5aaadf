// The real `orbelin --serve` and `orbelin-standin` processes for the browser
// tests: started from the CMake build, stopped by signal, their output kept.
// `orbelin-serve-fixture` is the same server with the refresh periods of the
// test's choosing, and the stand-in's knobs are driven over its own HTTP.

import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { FRONTEND_DIR } from './fixtures';

/** The CMake build to take the executables from (./dev test builds "debug" first). */
export const BUILD_DIR = process.env['ORBELIN_BUILD_DIR'] ?? path.resolve(FRONTEND_DIR, '../build/debug');
export const ORBELIN = path.join(BUILD_DIR, 'app/orbelin');
export const STANDIN = path.join(BUILD_DIR, 'tools/standin/orbelin-standin');
export const SERVE_FIXTURE = path.join(BUILD_DIR, 'testing/serve_fixture/orbelin-serve-fixture');

export interface RunningProcess {
  child: ChildProcess;
  /** Everything written to standard output and error so far. */
  output(): string;
  /** Resolves with the first match of `pattern` in the output; rejects on exit or time-out. */
  waitFor(pattern: RegExp, timeoutMs?: number): Promise<RegExpMatchArray>;
  /** Sends the signal and resolves with the exit status and how long the exit took. */
  stop(signal?: NodeJS.Signals): Promise<{ code: number | null; signal: NodeJS.Signals | null; ms: number }>;
}

export function run(file: string, args: string[], env: NodeJS.ProcessEnv): RunningProcess {
  if (!existsSync(file)) throw new Error(`${file} is missing: build it first (cmake --build --preset debug)`);
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  const listeners = new Set<() => void>();
  const append = (chunk: Buffer): void => {
    text += chunk.toString('utf8');
    for (const listener of [...listeners]) listener();
  };
  child.stdout!.on('data', append);
  child.stderr!.on('data', append);
  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    child.on('exit', (code, signal) => {
      for (const listener of [...listeners]) listener();
      resolve({ code, signal });
    }),
  );
  return {
    child,
    output: () => text,
    waitFor(pattern, timeoutMs = 15000) {
      return new Promise((resolve, reject) => {
        const check = (): void => {
          const match = pattern.exec(text);
          if (match) {
            done();
            resolve(match);
          } else if (child.exitCode !== null || child.signalCode !== null) {
            done();
            reject(new Error(`${path.basename(file)} ended before ${pattern}:\n${text}`));
          }
        };
        const timer = setTimeout(() => {
          done();
          reject(new Error(`no ${pattern} from ${path.basename(file)} in ${timeoutMs} ms:\n${text}`));
        }, timeoutMs);
        const done = (): void => {
          clearTimeout(timer);
          listeners.delete(check);
        };
        listeners.add(check);
        check();
      });
    },
    async stop(signal = 'SIGTERM') {
      const started = performance.now();
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      const result = await exited;
      return { ...result, ms: performance.now() - started };
    },
  };
}

export interface Standin extends RunningProcess {
  env: Record<string, string>;
  /** "http://127.0.0.1:PORT" */
  origin: string;
  /** While on, the three services close every connection with no answer; the knobs still answer. */
  goOffline(on: boolean): Promise<void>;
  /** Moves every position Horizons answers for the body `km` out of the ecliptic plane (0: back). */
  setCourseOffset(naifId: number, km: number): Promise<void>;
}

/** The stand-in for Horizons, the DSN feed and the catalogue endpoint on a free port. */
export async function startStandin(): Promise<Standin> {
  const standin = run(STANDIN, [], process.env);
  const match = await standin.waitFor(/ORBELIN_HORIZONS_URL=(\S+) ORBELIN_DSN_URL=(\S+) MISSIONS_CONFIG_URL=(\S+)/);
  const origin = new URL(match[1]!).origin;
  const knob = async (target: string): Promise<void> => {
    const answer = await fetch(`${origin}${target}`);
    const text = await answer.text();
    if (answer.status !== 200 || text !== 'ok') throw new Error(`${target}: ${answer.status} ${text}`);
  };
  return {
    ...standin,
    env: { ORBELIN_HORIZONS_URL: match[1]!, ORBELIN_DSN_URL: match[2]!, MISSIONS_CONFIG_URL: match[3]! },
    origin,
    goOffline: (on) => knob(`/standin/offline?on=${on ? 1 : 0}`),
    setCourseOffset: (naifId, km) => knob(`/standin/course?naif=${naifId}&km=${km}`),
  };
}

export interface Served extends RunningProcess {
  origin: string;
  port: number;
}

async function serveOn(file: string, standin: Standin, args: string[]): Promise<Served> {
  const env: NodeJS.ProcessEnv = { ...process.env, ...standin.env, NO_COLOR: '1' };
  delete env['DISPLAY'];
  delete env['WAYLAND_DISPLAY'];
  const served = run(file, args, env);
  const match = await served.waitFor(/Serving Orbelin on (http:\/\/127\.0\.0\.1:(\d+))\//);
  return { ...served, origin: match[1]!, port: Number(match[2]) };
}

/** `orbelin --serve 127.0.0.1:PORT` (0: a free port) against the stand-in, with no display. */
export function startServe(standin: Standin, port = 0): Promise<Served> {
  return serveOn(ORBELIN, standin, ['--serve', `127.0.0.1:${port}`]);
}

/** The loops' periods in milliseconds; each one left out keeps the product's. */
export interface Periods {
  dsnMs?: number;
  trajectoryMs?: number;
  missionsMs?: number;
  requestPauseMs?: number;
  trajectoryRetryDelayMs?: number;
  catalogueRefreshDelayMs?: number;
}

/** As startServe, through orbelin-serve-fixture with these periods (and any further flags). */
export function startServeFixture(standin: Standin, periods: Periods, port = 0, extra: string[] = []): Promise<Served> {
  const flags: Array<[string, number | undefined]> = [
    ['--dsn-period-ms', periods.dsnMs],
    ['--trajectory-period-ms', periods.trajectoryMs],
    ['--missions-period-ms', periods.missionsMs],
    ['--request-pause-ms', periods.requestPauseMs],
    ['--trajectory-retry-delay-ms', periods.trajectoryRetryDelayMs],
    ['--catalogue-refresh-delay-ms', periods.catalogueRefreshDelayMs],
  ];
  const args = ['--serve', `127.0.0.1:${port}`];
  for (const [flag, ms] of flags) if (ms !== undefined) args.push(flag, String(ms));
  return serveOn(SERVE_FIXTURE, standin, [...args, ...extra]);
}
