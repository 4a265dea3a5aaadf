// The arithmetic of the trajectory plot, apart from any drawing: the star
// field, the projection, the scales, the present and interpolated positions,
// the way from the plot's plane to the canvas through the view, zooming, and
// the overlay's texts. All lengths are device pixels.

import { formatInstantIn } from './clock_zone';
import { formatClock, formatDistancePrecise, groupThousands, withAu } from './format';
import type { Mission, TrajectoryPoint } from './records';
import { parseInstantMs } from './time';

export interface Star {
  x: number;
  y: number;
  /** Radius in CSS pixels. */
  r: number;
  /** Opacity. */
  a: number;
}

export const STAR_COUNT = 300;

/**
 * The star field for a backing size. A fixed-seed Park-Miller generator gives
 * the same sky for the same size; products stay below 2^53, so the double
 * arithmetic is exact.
 */
export function generateStars(width: number, height: number): Star[] {
  let seed = 42;
  const draw = (): number => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  const stars: Star[] = [];
  for (let i = 0; i < STAR_COUNT; i++) {
    const x = draw() * width;
    const y = draw() * height;
    const r = draw() * 1.2 + 0.2;
    const a = draw() * 0.5 + 0.1;
    stars.push({ x, y, r, a });
  }
  return stars;
}

/** Sample times in epoch milliseconds, parsed once per trajectory. */
export function sampleTimes(points: readonly TrajectoryPoint[]): number[] {
  return points.map((p) => parseInstantMs(p.timestamp));
}

/** Index of the last sample at or before now (the whole list is scanned); 0 if none is. */
export function presentIndex(times: readonly number[], nowMs: number): number {
  let m = 0;
  for (let i = 0; i < times.length; i++) if (times[i]! <= nowMs) m = i;
  return m;
}

export interface Position {
  x: number;
  y: number;
  z: number;
  /** The sample at or before the time (or the first sample). */
  index: number;
}

/**
 * Position at a time, linear between the sample at or before it and the next
 * one; clamped to the first and last samples outside the list's span.
 */
export function interpolatePosition(
  points: readonly TrajectoryPoint[],
  times: readonly number[],
  tMs: number,
): Position {
  let n = 0;
  for (let j = 0; j < points.length; j++) {
    if (times[j]! <= tMs) n = j;
    else break;
  }
  const i = Math.min(n + 1, points.length - 1);
  const a = points[n]!;
  if (i === n) return { x: a.x, y: a.y, z: a.z, index: n };
  const b = points[i]!;
  let f = (tMs - times[n]!) / (times[i]! - times[n]!);
  if (!(f > 0)) f = 0;
  else if (f > 1) f = 1;
  return {
    x: a.x + (b.x - a.x) * f,
    y: a.y + (b.y - a.y) * f,
    z: a.z + (b.z - a.z) * f,
    index: n,
  };
}

// Cosine and sine of the J2000 mean obliquity of the ecliptic (23.44 degrees).
const COS_OBLIQUITY = 0.9174820620691818;
const SIN_OBLIQUITY = 0.3977771559319137;

/** Equatorial km to ecliptic plane km: rotate about x by the obliquity, drop the third axis. */
export function projectEcliptic(x: number, y: number, z: number): [number, number] {
  return [x, y * COS_OBLIQUITY + z * SIN_OBLIQUITY];
}

/** Where the plot's centre body sits and how many device pixels one km spans. */
export interface Layout {
  originX: number;
  originY: number;
  pxPerKm: number;
}

export const CISLUNAR_MIN_EXTENT_KM = 420000;
export const MOON_ORBIT_RADIUS_KM = 384400;
export const AU_KM = 149597870;

/** Earth at (0.35 W, 0.5 H); at least 420,000 km of ecliptic-plane extent fits. */
export function cislunarLayout(
  points: readonly TrajectoryPoint[],
  width: number,
  height: number,
): Layout {
  let extentKm = CISLUNAR_MIN_EXTENT_KM;
  for (const p of points) {
    const [X, Y] = projectEcliptic(p.x, p.y, p.z);
    const r = Math.sqrt(X * X + Y * Y);
    if (r > extentKm) extentKm = r;
  }
  return {
    originX: 0.35 * width,
    originY: 0.5 * height,
    pxPerKm: (Math.min(width, height) * 0.85 * 0.45) / extentKm,
  };
}

/**
 * Centre body at (0.45 W, 0.5 H), scaled on x and y as stored, so that the
 * samples fit and at least minExtentKm does (the destination's orbit); null
 * when every sample sits on the centre.
 */
export function genericLayout(
  points: readonly TrajectoryPoint[],
  width: number,
  height: number,
  minExtentKm = 0,
): Layout | null {
  let extentKm = 0;
  for (const p of points) {
    const r = Math.sqrt(p.x * p.x + p.y * p.y);
    if (r > extentKm) extentKm = r;
  }
  if (!(extentKm > 0)) return null;
  extentKm = Math.max(extentKm, minExtentKm);
  return {
    originX: 0.45 * width,
    originY: 0.5 * height,
    pxPerKm: (Math.min(width, height) * 0.38) / extentKm,
  };
}

/** Radius of the 1 AU reference circle, or null when it would be too small or too large to help. */
export function auCircleRadius(pxPerKm: number, width: number, height: number): number | null {
  const u = AU_KM * pxPerKm;
  return u > 20 && u < 0.9 * Math.min(width, height) ? u : null;
}

const J2000_MS = Date.UTC(2000, 0, 1, 12, 0, 0);
const MOON_PERIOD_DAYS = 27.321661;

/** The Moon's angle on a circular orbit from its mean longitude at J2000, in radians. */
export function moonMeanAngleRad(nowMs: number): number {
  const days = (nowMs - J2000_MS) / 86400000;
  const degrees = 218.3165 + (days / MOON_PERIOD_DAYS) * 360;
  return (degrees * Math.PI) / 180;
}

export interface View {
  zoom: number;
  panX: number;
  panY: number;
}

/** Scales the view by f about a point so that the scene point under it stays put. */
export function zoomAbout(view: View, px: number, py: number, f: number): View {
  return {
    panX: px - (px - view.panX) * f,
    panY: py - (py - view.panY) * f,
    zoom: view.zoom * f,
  };
}

/** A wheel step away from the user zooms in; anything else zooms out. */
export function wheelZoomFactor(deltaY: number): number {
  return deltaY < 0 ? 1.15 : 1 / 1.15;
}

/**
 * Zooms by f about a canvas point as zoomAbout does, the zoom held within
 * its limits; the very view given when a limit leaves the zoom where it was.
 */
export function zoomWithin(view: View, px: number, py: number, f: number, limits: ZoomLimits): View {
  const target = Math.min(Math.max(view.zoom * f, limits.min), limits.max);
  if (target === view.zoom) return view;
  return zoomAbout(view, px, py, target / view.zoom);
}

// From the plot's plane to the canvas. The plane holds km with x to the
// right and y up, the centre body at its origin; the layout places and
// scales it into scene pixels (y down), and the view zooms and pans those
// onto the canvas.

/** A point of the plane (km) in scene pixels: where the layout puts it before the view. */
export function planeToScene(layout: Layout, x: number, y: number): [number, number] {
  return [layout.originX + x * layout.pxPerKm, layout.originY - y * layout.pxPerKm];
}

/** Scene pixels on the canvas: scaled by the view's zoom, then shifted by its pan. */
export function sceneToScreen(view: View, x: number, y: number): [number, number] {
  return [view.panX + x * view.zoom, view.panY + y * view.zoom];
}

/** The plane to canvas pixels through a layout and a view: planeToScene, then sceneToScreen. */
export function planeToScreen(layout: Layout, view: View): (x: number, y: number) => [number, number] {
  const { originX, originY, pxPerKm } = layout;
  const { zoom, panX, panY } = view;
  // Both steps in one, with the same products, for the thousands of vertices of a path.
  return (x, y) => [panX + zoom * (originX + x * pxPerKm), panY + zoom * (originY - y * pxPerKm)];
}

/** The point of the plane (km) under a canvas point: planeToScreen undone. */
export function screenToPlane(layout: Layout, view: View, x: number, y: number): [number, number] {
  return [
    ((x - view.panX) / view.zoom - layout.originX) / layout.pxPerKm,
    (layout.originY - (y - view.panY) / view.zoom) / layout.pxPerKm,
  ];
}

/** A sample's km on the canvas. */
export type SampleToScreen = (x: number, y: number, z: number) => [number, number];

/**
 * Samples to canvas pixels: projected onto the ecliptic (the cislunar view)
 * or taken in the stored x-y plane (the others, which ignore z).
 */
export function sampleToScreen(layout: Layout, view: View, ecliptic: boolean): SampleToScreen {
  const screen = planeToScreen(layout, view);
  if (!ecliptic) return (x, y) => screen(x, y);
  return (x, y, z) => {
    const [X, Y] = projectEcliptic(x, y, z);
    return screen(X, Y);
  };
}

/** Canvas pixels per km of the plane at the view's zoom. */
export function screenPxPerKm(layout: Layout, view: View): number {
  return layout.pxPerKm * view.zoom;
}

/** Whether a canvas point lies on a canvas of this size or within `reach` pixels of its edges. */
export function nearCanvas(x: number, y: number, width: number, height: number, reach: number): boolean {
  return x > -reach && y > -reach && x < width + reach && y < height + reach;
}

export interface OverlayTexts {
  title: string;
  /** "data ends …" or "data begins …", drawn under the title, when the drawn instant lies outside the samples. */
  edge?: string;
  lines: string[];
  stamp: string;
}

export interface OverlayExtras {
  /** Lines after the mission's figures. */
  lines?: readonly string[];
  /** The instant the time stamp shows instead of the sample's own time: the running present, or a scrubbed instant. */
  stampMs?: number | null;
  /** Whether the mission clock runs; by default while the mission is active. */
  missionClock?: boolean;
  /**
   * Set when the drawn instant lies outside the samples ("data ends …"): the
   * figures are then the nearest sample's, and are marked as its.
   */
  edge?: string | null;
}

/**
 * The info overlay's texts for the sample the marker stands on, with the
 * mission clock at the drawn instant (nowMs).
 */
export function overlayTexts(
  mission: Mission,
  point: TrajectoryPoint,
  nowMs: number,
  extras: OverlayExtras = {},
): OverlayTexts {
  const edge = extras.edge ?? null;
  // Outside the samples the figures are the first or last sample's, not the present's.
  const which = edge === null ? '' : nowMs < parseInstantMs(point.timestamp) ? 'First ' : 'Last ';
  const label = (name: string): string => (which === '' ? name : `${which}${name.toLowerCase()}`);
  const distanceKm = Math.sqrt(point.x * point.x + point.y * point.y + point.z * point.z);
  const lines = [
    `${label('Distance')}: ${withAu(formatDistancePrecise(distanceKm), distanceKm)}`,
    `${label('Speed')}: ${Number(point.speed_km_s ?? NaN).toFixed(2)} km/s`,
  ];
  const accel = point.acceleration_km_s2;
  if (edge === null && accel !== null && accel !== undefined) {
    lines.push(`Accel: ${accel >= 0 ? '+' : ''}${(accel * 1000).toFixed(4)} m/s²`);
  }
  if (extras.missionClock ?? mission.status === 'active') {
    const elapsedS = Math.floor((nowMs - parseInstantMs(mission.launch_date)) / 1000);
    if (elapsedS > 0) lines.push(`MET: T+${formatClock(elapsedS)}`);
  }
  lines.push(...(extras.lines ?? []));
  const stampMs = extras.stampMs;
  const stamp = stampMs === null || stampMs === undefined ? utcStamp(point.timestamp) : formatInstantIn(stampMs);
  const texts: OverlayTexts = { title: mission.name, lines, stamp };
  if (edge !== null) texts.edge = edge;
  return texts;
}

function utcStamp(timestamp: string): string {
  const ms = parseInstantMs(timestamp);
  if (!Number.isFinite(ms)) return `${timestamp} UTC`;
  return formatInstantIn(ms);
}

/**
 * How many figure lines of the overlay (under the mission's name) end above
 * the body at the plot's centre height, for a plot this many CSS pixels
 * high: the name at 28 px, the first figure 21.6 px below it, then one every
 * 18 px, each with 4 px under its baseline, clear of the body's disc of
 * `bodyRadiusPx` and a 6 px rim of glow.
 */
export function overlayFiguresAbove(plotHeightPx: number, bodyRadiusPx: number): number {
  const room = plotHeightPx / 2 - bodyRadiusPx - 6;
  const firstBottom = 28 + 18 * 1.2 + 4;
  return room < firstBottom ? 0 : Math.floor((room - firstBottom) / 18) + 1;
}

/**
 * The scale bar for a scale (device pixels per km on screen): the longest
 * round length (1, 2 or 5 times a power of ten, in km or in AU) that fits
 * in maxPx.
 */
export function scaleBar(pxPerKm: number, maxPx: number): { lengthPx: number; km: number; text: string } | null {
  if (!(pxPerKm > 0) || !(maxPx > 0)) return null;
  const maxKm = maxPx / pxPerKm;
  const inAu = maxKm >= 0.1 * AU_KM;
  const unit = inAu ? AU_KM : 1;
  const max = maxKm / unit;
  const power = 10 ** Math.floor(Math.log10(max));
  const step = [5, 2, 1].map((s) => s * power).find((s) => s <= max) ?? power;
  const km = step * unit;
  return { lengthPx: km * pxPerKm, km, text: inAu ? `${Number(step.toPrecision(3))} AU` : `${groupThousands(step)} km` };
}

/** How far the view may zoom: in until a few sample steps fill the canvas, out a bit past the whole scene. */
export interface ZoomLimits {
  min: number;
  max: number;
}

/**
 * Zoom limits for a scene drawn at pxPerKm (zoom 1): out until the whole
 * scene (wholeKm from its centre) spans a fifth of the canvas's short side,
 * in until about four sample steps of the spacecraft span it. Zoom 1 is
 * always within.
 */
export function zoomLimits(
  points: readonly TrajectoryPoint[],
  pxPerKm: number,
  wholeKm: number,
  shortSidePx: number,
): ZoomLimits {
  const steps: number[] = [];
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1]!;
    const b = points[i]!;
    const d = Math.hypot(b.x - a.x, b.y - a.y);
    if (d > 0) steps.push(d);
  }
  steps.sort((a, b) => a - b);
  const median = steps.length > 0 ? steps[Math.floor(steps.length / 2)]! : 0;
  const sceneKm = shortSidePx / pxPerKm;
  const localKm = Math.max(4 * median, sceneKm / 100000);
  return {
    min: Math.min(0.5, (0.2 * shortSidePx) / (Math.max(wholeKm, 1) * pxPerKm)),
    max: Math.max(4, shortSidePx / (localKm * pxPerKm)),
  };
}

/**
 * Where the arrow toward an off-screen point stands: inset from the canvas's
 * edge on the line from the canvas's middle to the point, and the direction
 * it points (radians, screen axes). Null when the point is on screen.
 */
export function edgeArrow(
  x: number,
  y: number,
  width: number,
  height: number,
  insetPx: number,
): { x: number; y: number; angle: number } | null {
  if (x >= 0 && x <= width && y >= 0 && y <= height) return null;
  const cx = width / 2;
  const cy = height / 2;
  const dx = x - cx;
  const dy = y - cy;
  const halfW = Math.max(cx - insetPx, 1);
  const halfH = Math.max(cy - insetPx, 1);
  const t = Math.min(dx !== 0 ? halfW / Math.abs(dx) : Infinity, dy !== 0 ? halfH / Math.abs(dy) : Infinity);
  return { x: cx + dx * t, y: cy + dy * t, angle: Math.atan2(dy, dx) };
}
