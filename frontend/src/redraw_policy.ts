// When the trajectory canvas draws, and how much of it. Drawing a full
// canvas costs real CPU in a web view without a GPU, so a frame is drawn only
// when it would show something new: after input, data or a resize, or when
// time alone has moved the marker or the Moon by a visible amount, changed
// the overlay's text or the marker's glow. What time alone changes in the
// overlay, the time stamp or the marker is repainted in its own region; the
// rest takes a full frame. Even then at most ten frames a second.

import { coverage } from './freshness';
import { destinationReachKm } from './planets';
import type { Mission, TrajectoryPoint } from './records';
import {
  cislunarLayout,
  genericLayout,
  interpolatePosition,
  moonMeanAngleRad,
  MOON_ORBIT_RADIUS_KM,
  presentIndex,
  projectEcliptic,
} from './scene';

/** At most this many frames a second. */
export const MAX_FRAMES_PER_SECOND = 10;
export const MIN_FRAME_INTERVAL_MS = 1000 / MAX_FRAMES_PER_SECOND;
/** A body that moved less than this many device pixels on screen has not visibly moved. */
export const MIN_VISIBLE_SHIFT_PX = 0.25;
/** A glow that changed by less than this (of its 0 to 1 swing, 8 CSS pixels of blur) has not visibly changed. */
export const MIN_VISIBLE_GLOW_STEP = 0.05;

/** Everything a frame shows that can change, reduced to what decides a redraw. */
export interface FrameKey {
  /** Backing size, device pixel ratio and view (zoom, pan), as a text. */
  view: string;
  /** The mission shown and the length of its series; a new series is new data. */
  data: string;
  /** Marker on screen, device pixels after pan and zoom; null when not drawn. */
  marker: readonly [number, number] | null;
  /** The Moon on screen, likewise. */
  moon: readonly [number, number] | null;
  /** Other bodies that move with time (planets, the Moon of the generic views), x and y after x and y; none when absent. */
  bodies?: readonly number[];
  /** Index of the present sample: the end of the flown path. */
  presentIndex: number;
  /** The overlay's texts at the top left (title, data edge, figures), joined. */
  overlay: string;
  /** The time stamp at the bottom right, with its colour's reason (live or scrubbed). */
  stamp: string;
  /** The marker's glow, 0 to 1 (see markerPulse). */
  glow: number;
}

/** A part of the canvas that can be repainted on its own. */
export type Region = 'overlay' | 'stamp' | 'marker';

/** What the next frame must repaint: the whole canvas, or only these regions (none: nothing). */
export type Repaint = 'full' | readonly Region[];

/** Whether any of two lists of screen positions moved visibly, or the list changed its length. */
function bodiesMoved(a: readonly number[] = [], b: readonly number[] = []): boolean {
  if (a.length !== b.length) return true;
  for (let i = 0; i + 1 < a.length; i += 2) {
    if (Math.hypot(a[i]! - b[i]!, a[i + 1]! - b[i + 1]!) >= MIN_VISIBLE_SHIFT_PX) return true;
  }
  return false;
}

function moved(a: readonly [number, number] | null, b: readonly [number, number] | null): boolean {
  if (a === null || b === null) return a !== b;
  return Math.hypot(a[0] - b[0], a[1] - b[1]) >= MIN_VISIBLE_SHIFT_PX;
}

/**
 * How much of the canvas the next frame must repaint to show what changed.
 * A new view, new data, a longer flown path or a Moon that moved change the
 * whole scene; the overlay's texts, the stamp and the marker (moved or
 * glowing differently, on an unchanged path) each own a region.
 */
export function repaintFor(drawn: FrameKey | null, next: FrameKey): Repaint {
  if (
    drawn === null ||
    drawn.view !== next.view ||
    drawn.data !== next.data ||
    drawn.presentIndex !== next.presentIndex ||
    moved(drawn.moon, next.moon) ||
    bodiesMoved(drawn.bodies, next.bodies) ||
    (drawn.marker === null) !== (next.marker === null)
  ) {
    return 'full';
  }
  const regions: Region[] = [];
  if (drawn.overlay !== next.overlay) regions.push('overlay');
  if (drawn.stamp !== next.stamp) regions.push('stamp');
  if (
    next.marker !== null &&
    (moved(drawn.marker, next.marker) || Math.abs(drawn.glow - next.glow) >= MIN_VISIBLE_GLOW_STEP)
  ) {
    regions.push('marker');
  }
  return regions;
}

/** Whether the next frame would differ visibly from the one on the canvas. */
export function frameChanged(drawn: FrameKey | null, next: FrameKey): boolean {
  const repaint = repaintFor(drawn, next);
  return repaint === 'full' || repaint.length > 0;
}

/** Milliseconds until the cap allows the next frame: 0 when it may be drawn now. */
export function frameDelayMs(lastFrameMs: number | null, nowMs: number): number {
  if (lastFrameMs === null) return 0;
  return Math.max(0, lastFrameMs + MIN_FRAME_INTERVAL_MS - nowMs);
}

/** Where time puts the marker and the Moon, in scene pixels (before pan and zoom). */
export interface BodyPositions {
  marker: [number, number] | null;
  moon: [number, number] | null;
  /** The sample the overlay describes; -1 when nothing is drawn. */
  overlayIndex: number;
  /** End of the flown path. */
  presentIndex: number;
}

/** The scene positions the renderer's views would draw at `nowMs`, by the same arithmetic. */
export function bodyPositions(
  mission: Mission,
  points: readonly TrajectoryPoint[],
  times: readonly number[],
  moonPoints: readonly TrajectoryPoint[],
  moonTimes: readonly number[],
  width: number,
  height: number,
  nowMs: number,
): BodyPositions {
  const m = presentIndex(times, nowMs);
  if (mission.mission_type === 'crewed_lunar') {
    const layout = cislunarLayout(points, width, height);
    const toScene = (x: number, y: number, z: number): [number, number] => {
      const [X, Y] = projectEcliptic(x, y, z);
      return [layout.originX + X * layout.pxPerKm, layout.originY - Y * layout.pxPerKm];
    };
    const craft = interpolatePosition(points, times, nowMs);
    let moon: [number, number];
    // Outside its samples the Moon keeps to its mean orbit, as the renderer draws it.
    if (coverage(moonTimes, nowMs).kind === 'covers') {
      const p = interpolatePosition(moonPoints, moonTimes, nowMs);
      moon = toScene(p.x, p.y, p.z);
    } else {
      const theta = moonMeanAngleRad(nowMs);
      const r = MOON_ORBIT_RADIUS_KM * layout.pxPerKm;
      moon = [layout.originX + Math.cos(theta) * r, layout.originY - Math.sin(theta) * r];
    }
    return { marker: toScene(craft.x, craft.y, craft.z), moon, overlayIndex: craft.index, presentIndex: m };
  }
  const layout = genericLayout(points, width, height, destinationReachKm(mission));
  if (!layout) return { marker: null, moon: null, overlayIndex: -1, presentIndex: m };
  const here = points[m]!;
  return {
    marker: [layout.originX + here.x * layout.pxPerKm, layout.originY - here.y * layout.pxPerKm],
    moon: null,
    overlayIndex: m,
    presentIndex: m,
  };
}
