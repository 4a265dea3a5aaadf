// The trajectory plot's controller. It keeps what the plot shows (the
// mission and its series, the view the user zooms and pans, the drawn
// instant, the page's settings around the canvas), listens to the canvas's
// input, the window's size and the page's visibility, and decides when the
// canvas draws and how much of it; the renderer draws. It keeps what it is
// given and never fetches anything. How often time alone redraws the plot
// follows the page's motion (see motion.ts): smooth, it watches ten times a
// second; stepped or still, it looks once per shared frame (tick), and at
// once after input.

import type { DsnContactSummary } from './mission_model';
import { markerPulse, type Motion } from './motion';
import { destinationReachKm } from './planets';
import { genericPlotLayout } from './plot_bodies';
import { NO_BOXES, NO_DATA, type PlotData, type PlotFrame, type RegionBoxes } from './plot_frame';
import { bindPlotInput } from './plot_input';
import { pixelRatio, PlotView } from './plot_view';
import type { Mission, TrajectoryPoint } from './records';
import {
  frameDelayMs,
  frameKey,
  MIN_FRAME_INTERVAL_MS,
  repaintClips,
  repaintFor,
  type FrameKey,
  type Region,
} from './redraw_policy';
import { PlotRenderer } from './renderer';
import { cislunarLayout, sampleTimes, zoomLimits, type OverlayTexts } from './scene';
import { nowMs } from './time';

/** A frame to draw, what decides its redraw, and its overlay's texts. */
interface Look {
  frame: PlotFrame;
  key: FrameKey;
  texts: OverlayTexts | null;
}

export class PlotController {
  private readonly canvas: HTMLCanvasElement;
  private readonly renderer: PlotRenderer;
  private readonly view = new PlotView(() => this.requestCheck());
  /** The DSN contacts of the shown mission, for the measured signal delay; supplied by the page. */
  private readonly dsnContactsOf: (mission: Mission) => DsnContactSummary[];
  /** Why a mission has no samples to draw, in the page's words; read at every frame. */
  private readonly emptyTextOf: (mission: Mission) => string;
  private data: PlotData = NO_DATA;
  /** CSS pixels at the canvas's right edge that another panel covers; the time stamp ends left of them. */
  private coveredRightPx = 0;
  /** The instant drawn as the present while the user scrubs; null follows the clock. */
  private scrubbedMs: number | null = null;
  /** Whether the canvas shows the drawn instant itself (no time bar beside it does). */
  private stampShown = true;
  /** Whether a trajectory (or a mission's empty plot) is shown and watched for changes. */
  private watching = false;
  /** The pending look at the scene; 0 when none is. */
  private timer = 0;
  private motion: Motion = 'smooth';
  private lastDrawMs: number | null = null;
  // What the canvas shows now, to tell whether the next frame would differ.
  private drawnKey: FrameKey | null = null;
  // Where the regions that repaint on their own lie on the canvas now.
  private drawnBoxes: RegionBoxes = NO_BOXES;
  // The regions the last whole frame placed the bodies' labels around.
  private labelledAround: RegionBoxes = NO_BOXES;

  constructor(
    canvas: HTMLCanvasElement,
    dsnContactsOf: (mission: Mission) => DsnContactSummary[] = () => [],
    emptyTextOf: (mission: Mission) => string = () => 'Loading trajectory data...',
  ) {
    this.canvas = canvas;
    this.renderer = new PlotRenderer(canvas);
    this.dsnContactsOf = dsnContactsOf;
    this.emptyTextOf = emptyTextOf;
    this.resize();
    bindPlotInput(canvas, this.view);
    window.addEventListener('resize', () => this.resize());
    // A hidden page draws nothing; on its return the watch resumes.
    document.addEventListener('visibilitychange', () => {
      if (document.hidden || !this.watching) return;
      this.startAnimation();
      this.requestCheck();
    });
  }

  /**
   * Shows a mission without samples: the page's text for why there are none,
   * watched like a trajectory so that a new reason is drawn when it comes.
   */
  setMissionLoading(mission: Mission): void {
    this.data = { ...this.data, mission, points: [], pointTimes: [] };
    this.view.reset();
    this.fitBackingStore();
    this.draw();
    this.startAnimation();
  }

  /** Shows a mission's samples (and its Moon's) with a fresh view, and animates. */
  setData(mission: Mission, points: readonly TrajectoryPoint[], moonPoints: readonly TrajectoryPoint[] = []): void {
    this.data = {
      mission,
      points,
      pointTimes: sampleTimes(points),
      moonPoints,
      moonTimes: sampleTimes(moonPoints),
      flightPoints: [],
    };
    this.view.reset();
    this.fitBackingStore();
    this.applyZoomLimits();
    this.draw();
    this.startAnimation();
  }

  /**
   * New samples for the mission on show (a later store of the same series):
   * the user's zoom and pan stay. Another mission, or one that had no samples
   * drawn, starts afresh as setData does.
   */
  updateData(mission: Mission, points: readonly TrajectoryPoint[], moonPoints: readonly TrajectoryPoint[] = []): void {
    if (this.data.mission?.id !== mission.id || this.data.points.length === 0) {
      this.setData(mission, points, moonPoints);
      return;
    }
    this.data = {
      ...this.data,
      mission,
      points,
      pointTimes: sampleTimes(points),
      moonPoints,
      moonTimes: sampleTimes(moonPoints),
    };
    this.applyZoomLimits();
    this.draw();
    this.startAnimation();
  }

  /**
   * The whole flight of the mission on show (empty: none); drawn faintly
   * behind its samples. The view stays.
   */
  setFlight(points: readonly TrajectoryPoint[]): void {
    const shown = this.data.flightPoints;
    if (points === shown || (points.length === 0 && shown.length === 0)) return;
    this.data = { ...this.data, flightPoints: points };
    this.applyZoomLimits();
    this.draw();
  }

  /** The zoom's bounds for the scene on show: from a bit beyond the whole scene in to a few of the spacecraft's steps. */
  private applyZoomLimits(): void {
    const { canvas, data } = this;
    const { mission, points } = data;
    if (!mission || points.length === 0) {
      this.view.setLimits(0, Infinity);
      return;
    }
    const layout =
      mission.mission_type === 'crewed_lunar'
        ? cislunarLayout(points, canvas.width, canvas.height)
        : genericPlotLayout(data, canvas.width, canvas.height);
    if (!layout) return;
    let wholeKm = 0;
    const reach = (p: TrajectoryPoint): void => {
      wholeKm = Math.max(wholeKm, Math.hypot(p.x, p.y));
    };
    points.forEach(reach);
    data.flightPoints.forEach(reach);
    wholeKm = Math.max(wholeKm, destinationReachKm(mission));
    const limits = zoomLimits(points, layout.pxPerKm, wholeKm, Math.min(canvas.width, canvas.height));
    this.view.setLimits(limits.min, limits.max);
  }

  /** How much of the canvas's right edge is covered (CSS pixels); redraws at once when it changes. */
  setCoveredRight(cssPx: number): void {
    if (cssPx === this.coveredRightPx) return;
    this.coveredRightPx = cssPx;
    this.draw();
  }

  /** Draws the scene at a chosen instant (null: the running present); the next frame shows it. */
  setScrubbedInstant(ms: number | null): void {
    if (ms === this.scrubbedMs) return;
    this.scrubbedMs = ms;
    this.requestCheck();
  }

  /** Whether the canvas writes the drawn instant at its bottom right; the next frame follows. */
  showStamp(shown: boolean): void {
    if (shown === this.stampShown) return;
    this.stampShown = shown;
    this.requestCheck();
  }

  /** How time moves the picture from now on; the watch follows at once. */
  setMotion(motion: Motion): void {
    if (motion === this.motion) return;
    this.motion = motion;
    if (this.watching) this.startAnimation();
  }

  /**
   * The page's shared frame: stepped or still, this is when time alone
   * (the clock, the beat) gets to change the picture. Smooth, the watch
   * does that itself.
   */
  tick(): void {
    if (this.motion !== 'smooth' && this.watching && this.timer === 0) this.check();
  }

  /**
   * Draws now what changed in what the canvas shows, if anything: the page
   * changed something the canvas reads (the reason a plot is empty).
   */
  showChanges(): void {
    if (this.watching) this.repaint(this.look());
    else this.draw();
  }

  /** Draws the current frame now, whatever the watch would decide. */
  draw(): void {
    this.drawWhole(this.look());
  }

  /** Stops the redraw watch; the canvas keeps its last frame. */
  stopAnimation(): void {
    this.cancelCheck();
    this.watching = false;
  }

  /** What the canvas would show now. */
  private look(): Look {
    const { canvas, data } = this;
    const frame: PlotFrame = {
      data,
      view: this.view.current(),
      width: canvas.width,
      height: canvas.height,
      atMs: this.scrubbedMs ?? nowMs(),
      scrubbed: this.scrubbedMs !== null,
      // The marker's glow beats only while the plot follows the running present.
      glow: markerPulse(this.scrubbedMs === null ? this.motion : 'still', nowMs()),
      coveredRightPx: this.coveredRightPx,
      stampShown: this.stampShown,
      emptyText: data.mission && data.points.length > 0 ? '' : this.emptyText(),
      dsnContacts: () => (data.mission ? this.dsnContactsOf(data.mission) : []),
    };
    const { key, texts } = frameKey(frame, (mission, shown) => this.renderer.overlay(frame, mission, shown));
    return { frame, key, texts };
  }

  /** What the canvas says while it has no samples to draw. */
  private emptyText(): string {
    return this.data.mission ? this.emptyTextOf(this.data.mission) : 'Select a mission to view trajectory';
  }

  private drawWhole(look: Look): void {
    this.lastDrawMs = performance.now();
    // The labels keep clear of the overlay this frame draws.
    const boxes = this.renderer.regions(look.frame, look.key.marker, look.texts);
    this.renderer.drawFull(look.frame, look.texts, boxes);
    this.drawnKey = look.key;
    this.drawnBoxes = boxes;
    this.labelledAround = boxes;
  }

  /** Repaints only these regions: the box each held before and the box it holds now. */
  private drawRegions(look: Look, regions: readonly Region[]): void {
    this.lastDrawMs = performance.now();
    const boxes = this.renderer.regions(look.frame, look.key.marker, look.texts);
    // The labels go where the last whole frame put them, whatever the overlay's width now.
    this.renderer.drawClipped(look.frame, look.texts, repaintClips(regions, this.drawnBoxes, boxes), this.labelledAround, boxes);
    this.drawnKey = look.key;
    this.drawnBoxes = boxes;
  }

  /** Draws what differs between the canvas and this look: the whole frame, some regions, or nothing. */
  private repaint(look: Look): void {
    const repaint = repaintFor(this.drawnKey, look.key);
    if (repaint === 'full') this.drawWhole(look);
    else if (repaint.length > 0) this.drawRegions(look, repaint);
  }

  private cancelCheck(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = 0;
  }

  private resize(): void {
    this.fitBackingStore();
    this.draw();
  }

  /** Matches the backing store to the canvas's size on screen in device pixels. */
  private fitBackingStore(): void {
    const width = Math.floor(this.canvas.clientWidth * pixelRatio());
    const height = Math.floor(this.canvas.clientHeight * pixelRatio());
    if (width !== this.canvas.width || height !== this.canvas.height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
  }

  /**
   * Watches the shown trajectory and redraws only what would change (input,
   * time moving the bodies, the overlay or the glow), at most ten times a
   * second; never while the page is hidden. Smooth, it looks ten times a
   * second; otherwise at the shared frame (tick) and after input.
   */
  private startAnimation(): void {
    this.cancelCheck();
    this.watching = true;
    if (this.motion === 'smooth') this.timer = window.setTimeout(() => this.check(), MIN_FRAME_INTERVAL_MS);
  }

  /** A look at the scene soon: after input, within the frame cap. */
  private requestCheck(): void {
    if (!this.watching || this.timer !== 0) return;
    this.timer = window.setTimeout(() => this.check(), frameDelayMs(this.lastDrawMs, performance.now()));
  }

  private check(): void {
    this.timer = 0;
    // A hidden page draws nothing; its return restarts the watch.
    if (!this.watching || document.hidden) return;
    const delay = frameDelayMs(this.lastDrawMs, performance.now());
    if (delay === 0) this.repaint(this.look());
    if (delay > 0 || this.motion === 'smooth') {
      this.timer = window.setTimeout(() => this.check(), delay > 0 ? delay : MIN_FRAME_INTERVAL_MS);
    }
  }
}

let pagePlot: PlotController | null = null;

/** Makes the page's plot on its trajectory canvas, for the page's life. */
export function startPlot(
  canvas: HTMLCanvasElement,
  dsnContactsOf: (mission: Mission) => DsnContactSummary[],
  emptyTextOf: (mission: Mission) => string,
): PlotController {
  pagePlot = new PlotController(canvas, dsnContactsOf, emptyTextOf);
  return pagePlot;
}

/** The page's plot; null until start-up has made it, and on a page without the canvas. */
export function thePlot(): PlotController | null {
  return pagePlot;
}
