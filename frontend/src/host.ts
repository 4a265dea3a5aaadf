// The contract between this page and the desktop host that shows it.
//
// Inside the Orbelin window the host injects, before any script of the page
// runs, one global object `window.__ORBELIN__`:
//
//   invoke(command, args?)  -> Promise of the command's JSON result; rejects
//                              with the host's error text (a string).
//                              Commands used: "get_missions" (no arguments),
//                              "get_trajectory" ({ missionId: key }) and
//                              "get_status" (no arguments; a ServiceStatus).
//   listen(event, callback) -> Promise of an unlisten function; the callback
//                              gets the event's JSON payload. Events used:
//                              "dsn:update" (a DsnStatus),
//                              "missions:updated" (null; the catalogue or
//                              its milestone data changed),
//                              "trajectories:updated" ({ keys: string[],
//                              stored_at: RFC 3339 }: samples were stored
//                              under these series keys),
//                              "status:updated" (a ServiceStatus; a source's
//                              status changed) and
//                              "mission:select" (a mission id: the user
//                              activated a milestone notification) and
//                              "rendering:changed" ("gpu" or "software": the
//                              window now renders that way).
//   rendering               -> "gpu" (composited) or "software" (no
//                              compositing): how the window renders the page
//                              now; follows "rendering:changed".
//   app.getVersion()        -> Promise of the application's version text.
//   window.close()          -> Promise; asks the host to close the window and
//                              may reject when the host refuses.
//
// This module is the only one that reads the global: the data operations
// (bridge.ts) and the shell's own calls (shell/) ask hostBridge for it.
//
// Loaded by an ordinary browser the object is absent and the page talks to
// the web server it came from instead (see bridge.ts): GET /api/missions,
// /api/missions/{key}/trajectory and /api/status, the WebSocket /ws/dsn for
// snapshots and /ws/events for the three announcements above.

export interface OrbelinHost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
  /** Absent from hosts that do not say how they render. */
  readonly rendering?: string;
  app: {
    getVersion(): Promise<string>;
  };
  window: {
    close(): Promise<void>;
  };
}

declare global {
  interface Window {
    __ORBELIN__?: OrbelinHost;
  }
}

/** The host's bridge object, or undefined outside the host. */
export function hostBridge(): OrbelinHost | undefined {
  if (typeof window === 'undefined') return undefined;
  const host = window.__ORBELIN__;
  return typeof host === 'object' && host !== null ? host : undefined;
}

/** The host's bridge object; fails when the page runs outside the host. */
export function requireHost(): OrbelinHost {
  const host = hostBridge();
  if (!host) throw new Error('Not running inside the Orbelin host');
  return host;
}
