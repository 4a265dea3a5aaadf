// What one drawing of the trajectory plot is given, and the units, font and
// colours every part of it draws in. A frame is the scene (the mission and
// its series), the view (zoom and pan), the drawn instant and the few
// settings of the page around the canvas; the drawing reads nothing else.

import type { DsnContactSummary } from './mission_model';
import { pixelRatio } from './plot_view';
import type { Mission, TrajectoryPoint } from './records';
import type { View } from './scene';

export const canvasColors = {
  earth: '#38bdf8',
  moon: '#94a3b8',
  sun: '#fbbf24',
  pathDim: 'rgba(56, 189, 248, 0.15)',
  pathTraveled: 'rgba(56, 189, 248, 0.8)',
  spacecraft: '#4ade80',
  spacecraftGlow: 'rgba(74, 222, 128, 0.4)',
  // Figures and the time stamp read at 4.5:1 or more on the plot's background.
  label: '#8896ab',
  labelBright: '#94a3b8',
  orbitRef: 'rgba(100, 116, 139, 0.2)',
  scrubbed: '#fbbf24',
  dataEdge: '#fbbf24',
  planetOrbit: 'rgba(148, 163, 184, 0.22)',
  flightTrail: 'rgba(56, 189, 248, 0.4)',
  scaleBar: '#8896ab',
} as const;

const PLOT_FONT = '"JetBrains Mono", monospace';
let plotFont: string | undefined;

/**
 * The canvas texts' font family: the stylesheet's `--font-plot`, read once,
 * which the desktop host narrows to the faces the machine has (a family a
 * machine lacks is otherwise looked for again at each size); its value as
 * written where there is no stylesheet.
 */
export function plotFontFamily(): string {
  if (plotFont === undefined) {
    const declared =
      typeof document === 'undefined' ? '' : getComputedStyle(document.documentElement).getPropertyValue('--font-plot');
    plotFont = declared.trim() || PLOT_FONT;
  }
  return plotFont;
}

/** N CSS pixels in device pixels. */
export function px(n: number): number {
  return n * pixelRatio();
}

/** The mission on show and its series, with their sample times parsed once. */
export interface PlotData {
  /** Null until a mission is shown. */
  mission: Mission | null;
  points: readonly TrajectoryPoint[];
  pointTimes: readonly number[];
  moonPoints: readonly TrajectoryPoint[];
  moonTimes: readonly number[];
  /** The whole flight, launch to now, in coarse steps: a faint trail behind the samples. */
  flightPoints: readonly TrajectoryPoint[];
}

export const NO_DATA: PlotData = {
  mission: null,
  points: [],
  pointTimes: [],
  moonPoints: [],
  moonTimes: [],
  flightPoints: [],
};

/** Everything one drawing of the plot reads. */
export interface PlotFrame {
  data: PlotData;
  view: View;
  /** The canvas's backing size, device pixels. */
  width: number;
  height: number;
  /** The drawn instant: the running present, or the instant the user scrubbed to. */
  atMs: number;
  /** Whether atMs is an instant the user chose rather than the running present. */
  scrubbed: boolean;
  /** The marker's glow, 0 to 1 (see markerPulse). */
  glow: number;
  /** CSS pixels at the canvas's right edge that another panel covers; the stamp and the scale bar end left of them. */
  coveredRightPx: number;
  /** Whether the canvas writes the drawn instant at its bottom right (no time bar beside it does). */
  stampShown: boolean;
  /** What the canvas says while it has no samples to draw; empty while it has some. */
  emptyText: string;
  /** The DSN contacts of the shown mission, for the measured signal delay; asked only when a delay is drawn live. */
  dsnContacts: () => DsnContactSummary[];
}

/** Whether a frame has samples to draw (otherwise it shows its empty text). */
export function hasSamples(frame: PlotFrame): frame is PlotFrame & { data: PlotData & { mission: Mission } } {
  return frame.data.mission !== null && frame.data.points.length > 0;
}

/** A rectangle of the canvas in device pixels. */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The smallest box holding both; whole device pixels outwards. */
export function unionBox(a: Box | null, b: Box | null): Box | null {
  if (!a || !b) {
    const one = a ?? b;
    return one && { x0: Math.floor(one.x0), y0: Math.floor(one.y0), x1: Math.ceil(one.x1), y1: Math.ceil(one.y1) };
  }
  return {
    x0: Math.floor(Math.min(a.x0, b.x0)),
    y0: Math.floor(Math.min(a.y0, b.y0)),
    x1: Math.ceil(Math.max(a.x1, b.x1)),
    y1: Math.ceil(Math.max(a.y1, b.y1)),
  };
}

/** One line of the overlay as drawn: its text and where it lies. */
export interface DrawnLine {
  text: string;
  box: Box;
}

/** Where the parts that repaint on their own lie: the overlay line by line, the stamp, the marker. */
export interface RegionBoxes {
  overlay: DrawnLine[];
  stamp: Box | null;
  marker: Box | null;
}

export const NO_BOXES: RegionBoxes = { overlay: [], stamp: null, marker: null };
