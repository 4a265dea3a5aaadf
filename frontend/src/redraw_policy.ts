// When the trajectory canvas draws, and how much of it. Drawing a full
// canvas costs real CPU in a web view without a GPU, so a frame is drawn only
// when it would show something new: after input, data or a resize, or when
// time alone has moved the marker or the Moon by a visible amount, changed
// the overlay's text or the marker's glow. What time alone changes in the
// overlay, the time stamp or the marker is repainted in its own region; the
// rest takes a full frame. Even then at most ten frames a second.

import { coverage } from './freshness';
import { destinationReachKm } from './planets';
import { genericPlotLayout, sceneBodies, SUN_POINTER_TIP_PX } from './plot_bodies';
import { px, unionBox, type Box, type DrawnLine, type PlotFrame, type RegionBoxes } from './plot_frame';
import { pixelRatio } from './plot_view';
import type { Mission, TrajectoryPoint } from './records';
import {
  cislunarLayout,
  genericLayout,
  interpolatePosition,
  moonMeanAngleRad,
  MOON_ORBIT_RADIUS_KM,
  nearCanvas,
  planeToScene,
  presentIndex,
  projectEcliptic,
  sceneToScreen,
  type OverlayTexts,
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

/** The scene positions the plot's views would draw at `nowMs`, by the same arithmetic. */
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
      return planeToScene(layout, X, Y);
    };
    const craft = interpolatePosition(points, times, nowMs);
    let moon: [number, number];
    // Outside its samples the Moon keeps to its mean orbit, as the plot draws it.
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
    marker: planeToScene(layout, here.x, here.y),
    moon: null,
    overlayIndex: m,
    presentIndex: m,
  };
}

/**
 * What a frame shows, reduced to what decides a redraw, and the overlay's
 * texts (null when it draws none), which `overlayOf` gives for the sample
 * the marker stands on: the same texts as are drawn, so that a new delay
 * figure or leaving the running present (the stamp's colour) also counts as
 * a change.
 */
export function frameKey(
  frame: PlotFrame,
  overlayOf: (mission: Mission, shown: TrajectoryPoint) => OverlayTexts,
): { key: FrameKey; texts: OverlayTexts | null } {
  const { data, width, height } = frame;
  const { mission, points } = data;
  const { zoom, panX, panY } = frame.view;
  const view = `${width}x${height}@${pixelRatio()}:${zoom},${panX},${panY}`;
  const series = mission ? `${mission.id}:${points.length}:${data.moonPoints.length}` : '';
  if (!mission || points.length === 0) {
    // The text stands in the middle of the canvas, in no region of its own: a new one is a new frame.
    const shown = `${series}\n${frame.emptyText}`;
    return {
      key: { view, data: shown, marker: null, moon: null, presentIndex: 0, overlay: '', stamp: '', glow: 0 },
      texts: null,
    };
  }
  const at = bodyPositions(mission, points, data.pointTimes, data.moonPoints, data.moonTimes, width, height, frame.atMs);
  const onScreen = (p: [number, number] | null): [number, number] | null => p && sceneToScreen(frame.view, p[0], p[1]);
  const described = points[at.overlayIndex];
  const texts = described ? overlayOf(mission, described) : null;
  const scrub = frame.scrubbed ? 'scrubbed' : 'live';
  return {
    key: {
      view,
      data: `${series}:${data.flightPoints.length}`,
      bodies: bodiesKey(frame),
      marker: onScreen(at.marker),
      moon: onScreen(at.moon),
      presentIndex: at.presentIndex,
      overlay: texts ? [texts.title, texts.edge ?? '', ...texts.lines].join('\n') : '',
      stamp: texts && frame.stampShown ? `${scrub}\n${texts.stamp}` : '',
      glow: at.marker ? frame.glow : 0,
    },
    texts,
  };
}

/** The planets, the Moon and the Sun's pointer of the generic views on screen, flattened, for the frame key. */
function bodiesKey(frame: PlotFrame): number[] {
  const { mission } = frame.data;
  if (!mission || mission.mission_type === 'crewed_lunar') return [];
  const layout = genericPlotLayout(frame.data, frame.width, frame.height);
  if (!layout) return [];
  const { bodies, sun } = sceneBodies(frame, mission.mission_type === 'lagrange' ? 'earth_centered' : 'sun_centered', layout);
  // Only bodies on the canvas (or about to come in) count: one moving far
  // off screen changes nothing visible, however fast it goes there.
  const reach = px(120);
  const out = bodies.filter((b) => nearCanvas(b.x, b.y, frame.width, frame.height, reach)).flatMap((b) => [b.x, b.y]);
  // The pointer's tip: its angle turns a degree a day.
  if (sun) out.push(sun.x + Math.cos(sun.angle) * px(SUN_POINTER_TIP_PX), sun.y + Math.sin(sun.angle) * px(SUN_POINTER_TIP_PX));
  return out;
}

/**
 * The boxes to repaint for the overlay: each line whose text changed (a
 * ticking MET line is one line, not the whole block); every line, old and
 * new, when lines came or went.
 */
function overlayRepaintBoxes(drawn: readonly DrawnLine[], next: readonly DrawnLine[]): Box[] {
  if (drawn.length !== next.length) {
    const all = [...drawn, ...next].reduce<Box | null>((acc, line) => unionBox(acc, line.box), null);
    return all ? [all] : [];
  }
  const out: Box[] = [];
  next.forEach((line, i) => {
    const before = drawn[i]!;
    if (before.text !== line.text) out.push(unionBox(before.box, line.box)!);
  });
  return out;
}

/**
 * The boxes of the canvas a repaint of these regions clears and draws
 * again: for each region the box it held and the box it holds now; for the
 * overlay, only its lines that changed.
 */
export function repaintClips(regions: readonly Region[], drawn: RegionBoxes, next: RegionBoxes): Box[] {
  const clips: Box[] = [];
  for (const region of regions) {
    if (region === 'overlay') {
      clips.push(...overlayRepaintBoxes(drawn.overlay, next.overlay));
    } else {
      const box = unionBox(drawn[region], next[region]);
      if (box) clips.push(box);
    }
  }
  return clips;
}
