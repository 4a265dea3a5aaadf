// Draws the selected mission's trajectory on the page's canvas, through the
// view the user zooms and pans. It keeps what it is given and never fetches
// anything. How often time alone redraws it follows the page's motion (see
// motion.ts): smooth, it watches ten times a second; stepped or still, it
// looks once per shared frame, and at once after input.

import type { Mission, TrajectoryPoint } from './records';
import {
  auCircleRadius,
  cislunarLayout,
  edgeArrow,
  generateStars,
  genericLayout,
  interpolatePosition,
  moonMeanAngleRad,
  MOON_ORBIT_RADIUS_KM,
  overlayFiguresAbove,
  overlayTexts,
  presentIndex,
  projectEcliptic,
  sampleTimes,
  scaleBar,
  zoomLimits,
  type Layout,
  type OverlayTexts,
  type Star,
} from './scene';
import { coverage, dataEdgeText } from './freshness';
import { measuredOneWaySeconds, oneWayLightTimeAt, signalDelayText } from './light_time';
import { shownStatus, type DsnContactSummary } from './mission_model';
import { markerPulse, type Motion } from './motion';
import { bindPlotInput } from './plot_input';
import { pixelRatio, PlotView } from './plot_view';
import {
  bodyPositions,
  frameDelayMs,
  MIN_FRAME_INTERVAL_MS,
  repaintFor,
  type FrameKey,
  type Region,
  type Repaint,
} from './redraw_policy';
import { nowMs } from './time';
import {
  destinationPlanet,
  AU_KM,
  destinationReachKm,
  moonGeocentricKm,
  orbitPath,
  PlanetClock,
  planetsInView,
  sunGeocentricKm,
  type PlanetName,
} from './planets';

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

/** A body drawn besides the centre and the spacecraft, on screen in device pixels. */
interface SceneBody {
  name: string;
  x: number;
  y: number;
  radiusPx: number;
  colour: string;
  /** Marked as the mission's destination. */
  destination: boolean;
  /** Its orbit about the Sun, for planets. */
  planet: PlanetName | null;
}

/** The arrow from the Earth toward the Sun in an Earth-centred view: where it starts and its direction. */
interface SunPointer {
  x: number;
  y: number;
  angle: number;
}

const FONT_FAMILY = '"JetBrains Mono", monospace';
// Path vertices closer than this on screen add nothing visible.
const MIN_VERTEX_STEP_PX = 1;
// The marker's reach in CSS pixels: its dot, and the glow around it at its
// widest (a shadow's blur is a Gaussian of half its blur as deviation; its
// last visible pixels lie up to twice the blur past the shape; shadows ignore
// the zoom).
const MARKER_DOT_PX = 4;
const MARKER_RING_PX = 7;
const MARKER_GLOW_MIN_PX = 10;
const MARKER_GLOW_SWING_PX = 8;
const MARKER_GLOW_REACH_PX = 2 * (MARKER_GLOW_MIN_PX + MARKER_GLOW_SWING_PX);
// The arrow toward an off-screen spacecraft: its inset from the edge and its length.
const EDGE_ARROW_INSET_PX = 16;
const EDGE_ARROW_PX = 12;
// Planet dots and the Earth's in Sun-centred views.
const PLANET_DOT_PX = 3.5;
const EARTH_DOT_PX = 5;
// A planet whose orbit would be smaller than this on screen is left out (the Earth and the destination never).
const MIN_ORBIT_PX = 12;
// Around a repainted text or marker, for antialiasing and the font's overhangs.
const REGION_MARGIN_PX = 3;

/** A rectangle of the canvas in device pixels. */
interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The smallest box holding both; whole device pixels outwards. */
function unionBox(a: Box | null, b: Box | null): Box | null {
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
interface DrawnLine {
  text: string;
  box: Box;
}

/** Where the regions lie: the overlay line by line, the stamp, the marker. */
interface RegionBoxes {
  overlay: DrawnLine[];
  stamp: Box | null;
  marker: Box | null;
}
const NO_BOXES: RegionBoxes = { overlay: [], stamp: null, marker: null };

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

/** N CSS pixels in device pixels. */
function px(n: number): number {
  return n * pixelRatio();
}

/** Each star a white disc of r CSS pixels at its own opacity. */
function paintStars(ctx: CanvasRenderingContext2D, stars: readonly Star[], dpr: number): void {
  ctx.fillStyle = '#ffffff';
  for (const star of stars) {
    ctx.globalAlpha = star.a;
    ctx.beginPath();
    ctx.arc(star.x, star.y, star.r * dpr, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

type GenericCentre = 'earth_centered' | 'sun_centered';

/** What a view drew: the sample the marker stands on, the marker on screen and the scale on screen (device px per km). */
interface DrawnScene {
  shown: TrajectoryPoint;
  marker: [number, number];
  pxPerKm: number;
}

/** Maps a sample's position in km to scene pixels (before pan and zoom). */
type ToScreen = (x: number, y: number, z: number) => [number, number];

// The scale bar's line: its right end this far from the canvas's right edge, this far below its top.
const SCALE_BAR_RIGHT_PX = 20;
const SCALE_BAR_TOP_PX = 34;
const SCALE_BAR_MAX_PX = 110;

/** Earth first, then the destination, then the rest from the outermost in. */
function rank(body: SceneBody): number {
  if (body.name === 'Earth') return 0;
  if (body.destination) return 1;
  return 10 - (body.planet ? PLANET_ORDER.indexOf(body.planet) : 0);
}
const PLANET_ORDER: readonly PlanetName[] = ['Mercury', 'Venus', 'Earth', 'Mars', 'Jupiter', 'Saturn', 'Uranus', 'Neptune'];

/**
 * Places labels where no other label (or the marker, or the centre body)
 * stands: right of a dot, then left, above, below, then on the diagonals. A label with no free place is left out, unless
 * it must be shown, in which case it takes the first.
 */
class LabelPlacer {
  private readonly taken: Box[] = [];

  claim(box: Box): void {
    this.taken.push(box);
  }

  /** The box of a label drawBody puts centred below a body. */
  claimLabelBelow(x: number, y: number, radiusPx: number, text: string, ctx: CanvasRenderingContext2D): void {
    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    const w = ctx.measureText(text).width;
    const base = y + px(radiusPx) + px(14);
    this.claim({ x0: x - w / 2, y0: base - px(10), x1: x + w / 2, y1: base + px(3) });
  }

  /** Where to draw a left-aligned label of this size next to a dot (its baseline), or null. */
  place(x: number, y: number, width: number, size: number, gap: number, must: boolean): { x: number; y: number } | null {
    const candidates: Array<[number, number]> = [
      [x + gap, y + size / 3],
      [x - gap - width, y + size / 3],
      [x - width / 2, y - gap],
      [x - width / 2, y + gap + size],
      [x + gap, y - gap],
      [x + gap, y + gap + size],
      [x - gap - width, y - gap],
      [x - gap - width, y + gap + size],
    ];
    for (const [lx, ly] of candidates) {
      const box = { x0: lx, y0: ly - size, x1: lx + width, y1: ly + size / 3 };
      if (!this.taken.some((t) => t.x0 < box.x1 && box.x0 < t.x1 && t.y0 < box.y1 && box.y0 < t.y1)) {
        this.claim(box);
        return { x: lx, y: ly };
      }
    }
    if (!must) return null;
    const [lx, ly] = candidates[0]!;
    this.claim({ x0: lx, y0: ly - size, x1: lx + width, y1: ly + size / 3 });
    return { x: lx, y: ly };
  }
}

export class TrajectoryRenderer {
  private readonly canvas: HTMLCanvasElement;
  private readonly ctx: CanvasRenderingContext2D;
  private readonly view = new PlotView(() => this.requestCheck());
  /** The DSN contacts of the shown mission, for the measured signal delay; supplied by the page. */
  private readonly dsnContactsOf: (mission: Mission) => DsnContactSummary[];
  /** Why a mission has no samples to draw, in the page's words; read at every frame. */
  private readonly emptyTextOf: (mission: Mission) => string;
  private mission: Mission | null = null;
  private points: TrajectoryPoint[] = [];
  private moonPoints: TrajectoryPoint[] = [];
  // Sample times parsed once per trajectory rather than at every frame.
  private pointTimes: number[] = [];
  private moonTimes: number[] = [];
  /** The whole flight, launch to now, in coarse steps: a faint trail behind the samples. */
  private flightPoints: TrajectoryPoint[] = [];
  private readonly planetClock = new PlanetClock();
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
  // This canvas's sky, regenerated only when its backing size changes.
  private stars: Star[] = [];
  private starsSize = '';
  // The star field painted once per backing size and ratio, then copied into every frame.
  private lastDrawMs: number | null = null;
  // What the canvas shows now, to tell whether the next frame would differ.
  private drawnKey: FrameKey | null = null;
  // Where the regions that repaint on their own lie on the canvas now.
  private drawnBoxes: RegionBoxes = NO_BOXES;

  constructor(
    canvas: HTMLCanvasElement,
    dsnContactsOf: (mission: Mission) => DsnContactSummary[] = () => [],
    emptyTextOf: (mission: Mission) => string = () => 'Loading trajectory data...',
  ) {
    this.canvas = canvas;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('The trajectory canvas has no 2D context');
    this.ctx = ctx;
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
    this.mission = mission;
    this.points = [];
    this.pointTimes = [];
    this.view.reset();
    this.fitBackingStore();
    this.draw();
    this.startAnimation();
  }

  /** Shows a mission's samples (and its Moon's) with a fresh view, and animates. */
  setData(mission: Mission, points: TrajectoryPoint[], moonPoints: TrajectoryPoint[] = []): void {
    this.mission = mission;
    this.points = points;
    this.moonPoints = moonPoints;
    this.pointTimes = sampleTimes(points);
    this.moonTimes = sampleTimes(moonPoints);
    this.flightPoints = [];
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
  updateData(mission: Mission, points: TrajectoryPoint[], moonPoints: TrajectoryPoint[] = []): void {
    if (this.mission?.id !== mission.id || this.points.length === 0) {
      this.setData(mission, points, moonPoints);
      return;
    }
    this.mission = mission;
    this.points = points;
    this.moonPoints = moonPoints;
    this.pointTimes = sampleTimes(points);
    this.moonTimes = sampleTimes(moonPoints);
    this.applyZoomLimits();
    this.draw();
    this.startAnimation();
  }

  /**
   * The whole flight of the mission on show (empty: none); drawn faintly
   * behind its samples. The view stays.
   */
  setFlight(points: TrajectoryPoint[]): void {
    if (points === this.flightPoints || (points.length === 0 && this.flightPoints.length === 0)) return;
    this.flightPoints = points;
    this.applyZoomLimits();
    this.draw();
  }

  /** The zoom's bounds for the scene on show: from a bit beyond the whole scene in to a few of the spacecraft's steps. */
  private applyZoomLimits(): void {
    const { canvas, mission, points } = this;
    if (!mission || points.length === 0) {
      this.view.setLimits(0, Infinity);
      return;
    }
    const layout =
      mission.mission_type === 'crewed_lunar'
        ? cislunarLayout(points, canvas.width, canvas.height)
        : genericLayout(points, canvas.width, canvas.height, this.mission ? destinationReachKm(this.mission) : 0);
    if (!layout) return;
    let wholeKm = 0;
    const reach = (p: TrajectoryPoint): void => {
      wholeKm = Math.max(wholeKm, Math.hypot(p.x, p.y));
    };
    points.forEach(reach);
    this.flightPoints.forEach(reach);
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
    if (this.watching) this.repaint(repaintFor(this.drawnKey, this.frameState(this.drawnMs()).key));
    else this.draw();
  }

  /** Draws the current frame now, whatever the watch would decide. */
  draw(): void {
    const { ctx, canvas } = this;
    const now = this.drawnMs();
    this.lastDrawMs = performance.now();
    const frame = this.frameState(now);
    this.drawnKey = frame.key;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    this.paintScene(now);
    this.drawnBoxes = this.boxesFor(frame.key, frame.texts);
  }

  /**
   * Repaints only these regions, each inside a clip of its own so that the
   * web view repaints only what changed: the box the region held before and
   * the box it holds now, with everything beneath it drawn again.
   */
  private drawRegions(regions: readonly Region[]): void {
    const { ctx } = this;
    const now = this.drawnMs();
    this.lastDrawMs = performance.now();
    const frame = this.frameState(now);
    const boxes = this.boxesFor(frame.key, frame.texts);
    const clips: Box[] = [];
    for (const region of regions) {
      if (region === 'overlay') {
        clips.push(...overlayRepaintBoxes(this.drawnBoxes.overlay, boxes.overlay));
      } else {
        const box = unionBox(this.drawnBoxes[region], boxes[region]);
        if (box) clips.push(box);
      }
    }
    for (const box of clips) {
      if (box.x1 <= box.x0 || box.y1 <= box.y0) continue;
      ctx.save();
      ctx.beginPath();
      ctx.rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      ctx.clip();
      ctx.clearRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      this.paintScene(now);
      ctx.restore();
    }
    this.drawnKey = frame.key;
    this.drawnBoxes = boxes;
  }

  private repaint(repaint: Repaint): void {
    if (repaint === 'full') this.draw();
    else if (repaint.length > 0) this.drawRegions(repaint);
  }

  /** Everything a frame shows, over whatever is on the canvas (cleared by the caller). */
  private paintScene(now: number): void {
    const { ctx, mission } = this;
    this.drawStars();
    if (!mission || this.points.length === 0) {
      this.drawLoading();
      return;
    }
    // Positions go through the view (zoom and pan); sizes of dots, lines and
    // labels stay in CSS pixels at every zoom.
    ctx.save();
    let drawn: DrawnScene | null;
    switch (mission.mission_type) {
      case 'crewed_lunar':
        drawn = this.drawCislunar(now);
        break;
      case 'lagrange':
        drawn = this.drawGenericTrajectory('earth_centered', now);
        break;
      default:
        // Interstellar and heliocentric flights alike.
        drawn = this.drawGenericTrajectory('sun_centered', now);
    }
    ctx.restore();
    if (drawn) {
      this.drawScaleBar(drawn.pxPerKm);
      this.drawEdgeArrow(drawn.marker[0], drawn.marker[1]);
      this.drawInfoOverlay(mission, drawn.shown, now);
    }
  }

  /** Stops the redraw watch; the canvas keeps its last frame. */
  stopAnimation(): void {
    this.cancelCheck();
    this.watching = false;
  }

  private cancelCheck(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = 0;
  }

  private drawnMs(): number {
    return this.scrubbedMs ?? nowMs();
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
    const size = `${width}x${height}`;
    if (size !== this.starsSize) {
      this.stars = generateStars(width, height);
      this.starsSize = size;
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
    if (delay === 0) this.repaint(repaintFor(this.drawnKey, this.frameState(this.drawnMs()).key));
    if (delay > 0 || this.motion === 'smooth') {
      this.timer = window.setTimeout(() => this.check(), delay > 0 ? delay : MIN_FRAME_INTERVAL_MS);
    }
  }

  /** The marker's glow now: it beats only while the plot follows the running present. */
  private glow(): number {
    return markerPulse(this.scrubbedMs === null ? this.motion : 'still', nowMs());
  }

  /** What a frame drawn at `now` would show, reduced to what decides a redraw, and the overlay's texts. */
  private frameState(now: number): { key: FrameKey; texts: OverlayTexts | null } {
    const { canvas, mission, points } = this;
    const { zoom, panX, panY } = this.view.current();
    const view = `${canvas.width}x${canvas.height}@${pixelRatio()}:${zoom},${panX},${panY}`;
    const data = mission ? `${mission.id}:${points.length}:${this.moonPoints.length}` : '';
    if (!mission || points.length === 0) {
      // The text stands in the middle of the canvas, in no region of its own: a new one is a new frame.
      const shown = `${data}\n${this.emptyText()}`;
      return {
        key: { view, data: shown, marker: null, moon: null, presentIndex: 0, overlay: '', stamp: '', glow: 0 },
        texts: null,
      };
    }
    const at = bodyPositions(
      mission,
      points,
      this.pointTimes,
      this.moonPoints,
      this.moonTimes,
      canvas.width,
      canvas.height,
      now,
    );
    const onScreen = (p: [number, number] | null): [number, number] | null =>
      p && [panX + p[0] * zoom, panY + p[1] * zoom];
    const described = points[at.overlayIndex];
    // The same texts as drawInfoOverlay, so a new delay figure or leaving the
    // running present (the stamp's colour) also counts as a change.
    const texts = described ? this.overlayFor(mission, described, now) : null;
    const scrub = this.scrubbedMs === null ? 'live' : 'scrubbed';
    return {
      key: {
        view,
        data: `${data}:${this.flightPoints.length}`,
        bodies: this.bodiesKey(now),
        marker: onScreen(at.marker),
        moon: onScreen(at.moon),
        presentIndex: at.presentIndex,
        overlay: texts ? [texts.title, texts.edge ?? '', ...texts.lines].join('\n') : '',
        stamp: texts && this.stampShown ? `${scrub}\n${texts.stamp}` : '',
        glow: at.marker ? this.glow() : 0,
      },
      texts,
    };
  }

  /** The planets, the Moon and the Sun's pointer of the generic views on screen, flattened, for the frame key. */
  private bodiesKey(now: number): number[] {
    const { mission, points, canvas } = this;
    if (!mission || mission.mission_type === 'crewed_lunar') return [];
    const layout = genericLayout(points, canvas.width, canvas.height, this.mission ? destinationReachKm(this.mission) : 0);
    if (!layout) return [];
    const { bodies, sun } = this.sceneBodies(mission.mission_type === 'lagrange' ? 'earth_centered' : 'sun_centered', layout, now);
    // Only bodies on the canvas (or about to come in) count: one moving far
    // off screen changes nothing visible, however fast it goes there.
    const reach = px(120);
    const out = bodies
      .filter((b) => b.x > -reach && b.y > -reach && b.x < canvas.width + reach && b.y < canvas.height + reach)
      .flatMap((b) => [b.x, b.y]);
    // The pointer's tip, 52 px out: its angle turns a degree a day.
    if (sun) out.push(sun.x + Math.cos(sun.angle) * px(52), sun.y + Math.sin(sun.angle) * px(52));
    return out;
  }

  /** Where the overlay, the stamp and the marker of a frame lie, as drawInfoOverlay and drawSpacecraft draw them. */
  private boxesFor(key: FrameKey, texts: OverlayTexts | null): RegionBoxes {
    const { ctx, canvas } = this;
    const margin = px(REGION_MARGIN_PX);
    let marker: Box | null = null;
    if (key.marker) {
      const reach = Math.max(px(MARKER_DOT_PX) + px(MARKER_GLOW_REACH_PX), px(MARKER_RING_PX + 0.5)) + margin;
      const [x, y] = key.marker;
      marker = { x0: x - reach, y0: y - reach, x1: x + reach, y1: y + reach };
      // Off screen, the marker's region is the arrow at the edge that points to it.
      const arrow = edgeArrow(x, y, canvas.width, canvas.height, px(EDGE_ARROW_INSET_PX));
      if (arrow) {
        const r = px(EDGE_ARROW_PX) + margin;
        marker = { x0: arrow.x - r, y0: arrow.y - r, x1: arrow.x + r, y1: arrow.y + r };
      }
    }
    if (!texts) return { overlay: [], stamp: null, marker };
    // The lines at the baselines drawInfoOverlay gives them, each from its
    // font's size above the baseline to a third of it below.
    const line = (text: string, font: string, sizePx: number, baseline: number): DrawnLine => {
      ctx.font = font;
      const width = ctx.measureText(text).width;
      return {
        text,
        box: { x0: px(20) - margin, y0: baseline - px(sizePx) - margin, x1: px(20) + width + margin, y1: baseline + px(sizePx / 3) + margin },
      };
    };
    ctx.save();
    const overlay = [line(texts.title, `bold ${px(13)}px ${FONT_FAMILY}`, 13, px(28))];
    const figures = texts.edge !== undefined ? [texts.edge, ...texts.lines] : texts.lines;
    figures.forEach((text, i) => overlay.push(line(text, `${px(10)}px ${FONT_FAMILY}`, 10, px(28) + px(18 * 1.2) + i * px(18))));
    ctx.font = `${px(9)}px ${FONT_FAMILY}`;
    const stampWidth = ctx.measureText(texts.stamp).width;
    ctx.restore();
    return {
      overlay,
      stamp: this.stampShown
        ? {
            x0: canvas.width - px(15) - stampWidth - margin,
            y0: canvas.height - px(15) - px(9) - margin,
            x1: canvas.width - px(15) + margin,
            y1: canvas.height - px(15) + px(3) + margin,
          }
        : null,
      marker,
    };
  }

  private drawStars(): void {
    // Drawn afresh with every whole frame rather than kept in a layer: a few
    // hundred small discs cost less than a millisecond, and a layer would hold
    // a second canvas-sized buffer for the page's whole life.
    paintStars(this.ctx, this.stars, pixelRatio());
  }

  /** Scene pixels (before the view) to screen pixels. */
  private through(layout: Layout): (X: number, Y: number) => [number, number] {
    const { zoom, panX, panY } = this.view.current();
    return (X, Y) => [panX + zoom * (layout.originX + X * layout.pxPerKm), panY + zoom * (layout.originY - Y * layout.pxPerKm)];
  }

  /** Earth, the Moon's orbit and the Moon, and the flight at `now`; returns what the marker stands on. */
  private drawCislunar(now: number): DrawnScene | null {
    const { ctx, canvas, points } = this;
    const layout = cislunarLayout(points, canvas.width, canvas.height);
    const screen = this.through(layout);
    const { zoom } = this.view.current();
    const toScreen: ToScreen = (x, y, z) => {
      const [X, Y] = projectEcliptic(x, y, z);
      return screen(X, Y);
    };
    const [ex, ey] = screen(0, 0);
    const moonOrbitPx = MOON_ORBIT_RADIUS_KM * layout.pxPerKm * zoom;

    ctx.strokeStyle = canvasColors.orbitRef;
    ctx.lineWidth = px(1);
    ctx.setLineDash([px(4), px(4)]);
    ctx.beginPath();
    if (this.moonPoints.length > 0) {
      this.tracePolyline(this.moonPoints, this.moonPoints.length - 1, toScreen);
    } else {
      ctx.arc(ex, ey, moonOrbitPx, 0, Math.PI * 2);
    }
    ctx.stroke();
    ctx.setLineDash([]);

    const m = presentIndex(this.pointTimes, now);
    this.strokePath(points.length - 1, toScreen, canvasColors.pathDim, 1.5);
    this.strokePath(m, toScreen, canvasColors.pathTraveled, 2);

    this.drawBody(ex, ey, 10, canvasColors.earth, 'Earth');
    // The Moon's samples where they reach; its mean orbit outside them (a flight long over).
    if (coverage(this.moonTimes, now).kind === 'covers') {
      const moon = interpolatePosition(this.moonPoints, this.moonTimes, now);
      const [mx, my] = toScreen(moon.x, moon.y, moon.z);
      this.drawBody(mx, my, 5, canvasColors.moon, 'Moon');
    } else {
      const theta = moonMeanAngleRad(now);
      this.drawBody(ex + Math.cos(theta) * moonOrbitPx, ey - Math.sin(theta) * moonOrbitPx, 5, canvasColors.moon, 'Moon');
    }

    const craft = interpolatePosition(points, this.pointTimes, now);
    const marker = toScreen(craft.x, craft.y, craft.z);
    this.drawSpacecraft(marker[0], marker[1]);
    const shown = points[craft.index];
    return shown ? { shown, marker, pxPerKm: layout.pxPerKm * zoom } : null;
  }

  /**
   * The bodies a generic view draws besides its centre, on screen: about the
   * Sun the planets whose orbits fit the view (the Earth and the mission's
   * destination always); about the Earth the Moon, and for Lagrange-point
   * missions the way to the Sun.
   */
  private sceneBodies(centre: GenericCentre, layout: Layout, now: number): { bodies: SceneBody[]; sun: SunPointer | null } {
    const { mission } = this;
    const screen = this.through(layout);
    const { zoom } = this.view.current();
    if (centre === 'earth_centered') {
      const [mx, my] = moonGeocentricKm(now);
      const [x, y] = screen(mx, my);
      const moon: SceneBody = { name: 'Moon', x, y, radiusPx: 5, colour: canvasColors.moon, destination: false, planet: null };
      let sun: SunPointer | null = null;
      if (mission?.mission_type === 'lagrange') {
        const [sx, sy] = sunGeocentricKm(now);
        const [ox, oy] = screen(0, 0);
        sun = { x: ox, y: oy, angle: Math.atan2(-sy, sx) };
      }
      return { bodies: [moon], sun };
    }
    const destination = mission ? destinationPlanet(mission) : null;
    const viewRadiusKm = (Math.min(this.canvas.width, this.canvas.height) * 0.38) / (layout.pxPerKm * zoom);
    const positions = this.planetClock.at(now);
    // On a small canvas an orbit of a few pixels would only crowd the Sun.
    const minOrbitPx = px(MIN_ORBIT_PX);
    const fits = planetsInView(viewRadiusKm, destination).filter(
      (p) => p.name === 'Earth' || p.name === destination || p.semiMajorAu * AU_KM * layout.pxPerKm * zoom >= minOrbitPx,
    );
    const bodies = fits.map((p): SceneBody => {
      const [kx, ky] = positions.get(p.name)!;
      const [x, y] = screen(kx, ky);
      return {
        name: p.name,
        x,
        y,
        radiusPx: p.name === 'Earth' ? EARTH_DOT_PX : PLANET_DOT_PX,
        colour: p.colour,
        destination: p.name === destination,
        planet: p.name,
      };
    });
    return { bodies, sun: null };
  }

  /**
   * The centre body and the flight in the stored x-y plane at `now`; returns
   * what the marker stands on, or null when nothing could be scaled.
   */
  private drawGenericTrajectory(centre: GenericCentre, now: number): DrawnScene | null {
    const { ctx, canvas, points } = this;
    const layout: Layout | null = genericLayout(points, canvas.width, canvas.height, this.mission ? destinationReachKm(this.mission) : 0);
    if (!layout) return null;
    const screen = this.through(layout);
    const { zoom } = this.view.current();
    const toScreen: ToScreen = (x, y) => screen(x, y);
    const [cx, cy] = screen(0, 0);
    const { bodies, sun } = this.sceneBodies(centre, layout, now);
    const labels = new LabelPlacer();
    // The figures at the top left and the scale bar at the top right keep their room.
    for (const line of this.drawnBoxes.overlay) labels.claim(line.box);
    labels.claim({
      x0: canvas.width - px(SCALE_BAR_RIGHT_PX + this.coveredRightPx + SCALE_BAR_MAX_PX),
      y0: 0,
      x1: canvas.width,
      y1: px(SCALE_BAR_TOP_PX + 4),
    });

    if (centre === 'sun_centered') {
      const au = auCircleRadius(layout.pxPerKm, canvas.width, canvas.height);
      for (const body of bodies) {
        // The 1 AU circle stands for the Earth's orbit where it is drawn.
        if (body.planet && !(body.planet === 'Earth' && au !== null)) this.strokeOrbit(body.planet, now, toScreen);
      }
      if (au !== null) {
        ctx.strokeStyle = canvasColors.orbitRef;
        ctx.lineWidth = px(1);
        ctx.setLineDash([px(3), px(3)]);
        ctx.beginPath();
        ctx.arc(cx, cy, au * zoom, 0, Math.PI * 2);
        ctx.stroke();
        ctx.setLineDash([]);
        // Its label just outside it, up and to the right of the Sun.
        const lx = cx + (au * zoom + px(4)) * Math.SQRT1_2;
        const ly = cy - (au * zoom + px(4)) * Math.SQRT1_2;
        ctx.font = `${px(9)}px ${FONT_FAMILY}`;
        ctx.fillStyle = canvasColors.label;
        ctx.textAlign = 'left';
        ctx.textBaseline = 'alphabetic';
        ctx.fillText('1 AU', lx, ly);
        labels.claim({ x0: lx, y0: ly - px(9), x1: lx + ctx.measureText('1 AU').width, y1: ly + px(3) });
      }
      this.drawBody(cx, cy, 8, canvasColors.sun, 'Sun');
      labels.claimLabelBelow(cx, cy, 8, 'Sun', ctx);
      labels.claim({ x0: cx - px(9), y0: cy - px(9), x1: cx + px(9), y1: cy + px(9) });
    } else {
      const moonOrbitPx = MOON_ORBIT_RADIUS_KM * layout.pxPerKm * zoom;
      ctx.strokeStyle = canvasColors.orbitRef;
      ctx.lineWidth = px(1);
      ctx.setLineDash([px(4), px(4)]);
      ctx.beginPath();
      ctx.arc(cx, cy, moonOrbitPx, 0, Math.PI * 2);
      ctx.stroke();
      ctx.setLineDash([]);
      this.drawBody(cx, cy, 10, canvasColors.earth, 'Earth');
      labels.claimLabelBelow(cx, cy, 10, 'Earth', ctx);
      if (sun) this.drawSunPointer(sun, labels);
    }

    // The whole flight first, faint, then the sample window over it.
    if (this.flightPoints.length > 1) {
      ctx.strokeStyle = canvasColors.flightTrail;
      ctx.lineWidth = px(1.25);
      ctx.beginPath();
      this.tracePolyline(this.flightPoints, this.flightPoints.length - 1, toScreen);
      ctx.stroke();
    }
    const m = presentIndex(this.pointTimes, now);
    this.strokePath(points.length - 1, toScreen, canvasColors.pathDim, 1.5);
    this.strokePath(m, toScreen, canvasColors.pathTraveled, 2);

    const here = points[m]!;
    const marker = toScreen(here.x, here.y, here.z);
    // The marker's own place is kept free of labels.
    labels.claim({ x0: marker[0] - px(9), y0: marker[1] - px(9), x1: marker[0] + px(9), y1: marker[1] + px(9) });
    // Every dot keeps clear of labels; the Earth and the destination get their labels first.
    for (const body of bodies) {
      const r = px(body.radiusPx + 1);
      labels.claim({ x0: body.x - r, y0: body.y - r, x1: body.x + r, y1: body.y + r });
    }
    const order = [...bodies].sort((a, b) => rank(a) - rank(b));
    for (const body of order) this.drawSceneBody(body, labels);

    this.drawSpacecraft(marker[0], marker[1]);
    return { shown: here, marker, pxPerKm: layout.pxPerKm * zoom };
  }

  /** A planet's orbit about the Sun, faint and thin. */
  private strokeOrbit(planet: PlanetName, now: number, toScreen: ToScreen): void {
    const { ctx } = this;
    const path = orbitPath(planet, now);
    ctx.strokeStyle = canvasColors.planetOrbit;
    ctx.lineWidth = px(1);
    ctx.beginPath();
    path.forEach(([x, y, z], i) => {
      const [sx, sy] = toScreen(x, y, z);
      if (i === 0) ctx.moveTo(sx, sy);
      else ctx.lineTo(sx, sy);
    });
    ctx.stroke();
  }

  /** A planet or the Moon: its dot, a ring when it is the destination, and its label where there is room. */
  private drawSceneBody(body: SceneBody, labels: LabelPlacer): void {
    const { ctx } = this;
    ctx.beginPath();
    ctx.arc(body.x, body.y, px(body.radiusPx), 0, Math.PI * 2);
    ctx.fillStyle = body.colour;
    ctx.fill();
    let text = body.name;
    if (body.destination) {
      ctx.beginPath();
      ctx.arc(body.x, body.y, px(body.radiusPx + 4), 0, Math.PI * 2);
      ctx.strokeStyle = body.colour;
      ctx.lineWidth = px(1.25);
      ctx.stroke();
      text = `${body.name} · destination`;
    }
    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    const width = ctx.measureText(text).width;
    const gap = px(body.radiusPx + (body.destination ? 7 : 4));
    const spot = labels.place(body.x, body.y, width, px(10), gap, body.name === 'Earth' || body.destination);
    if (!spot) return;
    ctx.fillStyle = canvasColors.labelBright;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(text, spot.x, spot.y);
  }

  /** An arrow from the Earth toward the Sun, labelled, for views centred on the Earth. */
  private drawSunPointer(sun: SunPointer, labels: LabelPlacer): void {
    const { ctx } = this;
    const c = Math.cos(sun.angle);
    const s = Math.sin(sun.angle);
    const x0 = sun.x + c * px(18);
    const y0 = sun.y + s * px(18);
    const x1 = sun.x + c * px(52);
    const y1 = sun.y + s * px(52);
    ctx.strokeStyle = canvasColors.sun;
    ctx.fillStyle = canvasColors.sun;
    ctx.lineWidth = px(1.5);
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
    this.fillArrowHead(x1, y1, sun.angle, px(7));
    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    const text = 'to the Sun';
    const width = ctx.measureText(text).width;
    // Beyond the tip: to its right when the arrow points right, to its left
    // when it points left, centred above or below it otherwise.
    const ax = x1 + c * px(12);
    const ay = y1 + s * px(12);
    const tx = c > 0.3 ? ax : c < -0.3 ? ax - width : ax - width / 2;
    const ty = ay + px(3) + (s > 0.3 ? px(7) : 0);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(text, tx, ty);
    labels.claim({ x0: tx, y0: ty - px(10), x1: tx + width, y1: ty + px(3) });
  }

  private fillArrowHead(x: number, y: number, angle: number, size: number): void {
    const { ctx } = this;
    ctx.beginPath();
    ctx.moveTo(x + Math.cos(angle) * size, y + Math.sin(angle) * size);
    ctx.lineTo(x + Math.cos(angle + 2.5) * size, y + Math.sin(angle + 2.5) * size);
    ctx.lineTo(x + Math.cos(angle - 2.5) * size, y + Math.sin(angle - 2.5) * size);
    ctx.closePath();
    ctx.fill();
  }

  /** The scale bar at the bottom left: a round length in km or AU at the present zoom. */
  private drawScaleBar(pxPerKm: number): void {
    const { ctx, canvas } = this;
    const bar = scaleBar(pxPerKm, px(SCALE_BAR_MAX_PX));
    if (!bar) return;
    // Top right: the figures hold the top left, the time bar the bottom.
    const x0 = canvas.width - px(SCALE_BAR_RIGHT_PX + this.coveredRightPx) - bar.lengthPx;
    const y = px(SCALE_BAR_TOP_PX);
    ctx.strokeStyle = canvasColors.scaleBar;
    ctx.lineWidth = px(1);
    ctx.beginPath();
    ctx.moveTo(x0, y - px(4));
    ctx.lineTo(x0, y);
    ctx.lineTo(x0 + bar.lengthPx, y);
    ctx.lineTo(x0 + bar.lengthPx, y - px(4));
    ctx.stroke();
    ctx.fillStyle = canvasColors.scaleBar;
    ctx.font = `${px(9)}px ${FONT_FAMILY}`;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(bar.text, x0, y - px(7));
  }

  /** An arrow at the canvas's edge toward the spacecraft when it is off screen. */
  private drawEdgeArrow(x: number, y: number): void {
    const { ctx, canvas } = this;
    const arrow = edgeArrow(x, y, canvas.width, canvas.height, px(EDGE_ARROW_INSET_PX));
    if (!arrow) return;
    ctx.fillStyle = canvasColors.spacecraft;
    this.fillArrowHead(arrow.x, arrow.y, arrow.angle, px(EDGE_ARROW_PX) / 1.2);
  }

  /**
   * Adds the polyline through samples 0..lastIndex to the current path. A
   * sample closer than one device pixel to the last vertex is left out:
   * dense series (thousands of samples on a few hundred pixels) then cost
   * what their drawn length costs, and look the same.
   */
  private tracePolyline(series: readonly TrajectoryPoint[], lastIndex: number, toScreen: ToScreen): void {
    const { ctx } = this;
    const minStepSq = MIN_VERTEX_STEP_PX * MIN_VERTEX_STEP_PX;
    let lastX = 0;
    let lastY = 0;
    for (let i = 0; i <= lastIndex; i++) {
      const p = series[i]!;
      const [sx, sy] = toScreen(p.x, p.y, p.z);
      if (i === 0) {
        ctx.moveTo(sx, sy);
      } else {
        const dx = sx - lastX;
        const dy = sy - lastY;
        if (dx * dx + dy * dy < minStepSq && i !== lastIndex) continue;
        ctx.lineTo(sx, sy);
      }
      lastX = sx;
      lastY = sy;
    }
  }

  private strokePath(lastIndex: number, toScreen: ToScreen, colour: string, widthPx: number): void {
    const { ctx } = this;
    ctx.strokeStyle = colour;
    ctx.lineWidth = px(widthPx);
    ctx.beginPath();
    this.tracePolyline(this.points, lastIndex, toScreen);
    ctx.stroke();
  }

  private drawBody(x: number, y: number, radiusPx: number, colour: string, label: string): void {
    const { ctx } = this;
    ctx.beginPath();
    ctx.arc(x, y, px(radiusPx), 0, Math.PI * 2);
    ctx.fillStyle = colour;
    ctx.shadowColor = colour;
    ctx.shadowBlur = px(2 * radiusPx);
    ctx.fill();
    ctx.shadowBlur = 0;
    ctx.shadowColor = 'transparent';

    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(label, x, y + px(radiusPx) + px(14));
  }

  private drawSpacecraft(x: number, y: number): void {
    const { ctx } = this;
    const pulse = this.glow();
    ctx.beginPath();
    ctx.arc(x, y, px(MARKER_DOT_PX), 0, Math.PI * 2);
    ctx.fillStyle = canvasColors.spacecraft;
    ctx.shadowColor = canvasColors.spacecraftGlow;
    ctx.shadowBlur = px(MARKER_GLOW_MIN_PX + MARKER_GLOW_SWING_PX * pulse);
    ctx.fill();
    ctx.shadowBlur = 0;
    ctx.shadowColor = 'transparent';

    ctx.beginPath();
    ctx.arc(x, y, px(MARKER_RING_PX), 0, Math.PI * 2);
    ctx.strokeStyle = canvasColors.spacecraft;
    ctx.lineWidth = px(1);
    ctx.stroke();
  }

  /**
   * The overlay's texts at the drawn instant. The stamp shows that instant
   * (the present while live); outside the samples' span the figures are
   * marked as the nearest sample's and the span's end is named.
   */
  private overlayFor(mission: Mission, shown: TrajectoryPoint, drawnMs: number): OverlayTexts {
    const edge = this.scrubbedMs === null ? dataEdgeText(coverage(this.pointTimes, drawnMs)) : null;
    const texts = overlayTexts(mission, shown, drawnMs, {
      lines: this.signalDelayLines(mission, drawnMs),
      stampMs: drawnMs,
      missionClock: shownStatus(mission, this.points, drawnMs) === 'active',
      edge,
    });
    return this.fittedOverlay(mission, texts);
  }

  /**
   * On a plot too short for every figure above the central body, the last
   * figures (the cards and Details show them too) give way to the body when
   * they would reach it.
   */
  private fittedOverlay(mission: Mission, texts: OverlayTexts): OverlayTexts {
    const { ctx, canvas } = this;
    const lunar = mission.mission_type === 'crewed_lunar';
    const radius = lunar || mission.mission_type === 'lagrange' ? 10 : 8;
    const fit = overlayFiguresAbove(canvas.height / pixelRatio(), radius) - (texts.edge === undefined ? 0 : 1);
    if (fit >= texts.lines.length) return texts;
    ctx.save();
    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    const widest = Math.max(0, ...texts.lines.slice(Math.max(0, fit)).map((l) => ctx.measureText(l).width));
    ctx.restore();
    if (px(20) + widest <= (lunar ? 0.35 : 0.45) * canvas.width - px(radius + 6)) return texts;
    return { ...texts, lines: texts.lines.slice(0, Math.max(0, fit)) };
  }

  private drawInfoOverlay(mission: Mission, shown: TrajectoryPoint, drawnMs: number): void {
    const { ctx, canvas } = this;
    const texts = this.overlayFor(mission, shown, drawnMs);
    const x = px(20);
    let y = px(28);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `bold ${px(13)}px ${FONT_FAMILY}`;
    ctx.fillText(texts.title, x, y);
    y += px(18 * 1.2);

    ctx.font = `${px(10)}px ${FONT_FAMILY}`;
    if (texts.edge !== undefined) {
      ctx.fillStyle = canvasColors.dataEdge;
      ctx.fillText(texts.edge, x, y);
      y += px(18);
    }
    ctx.fillStyle = canvasColors.label;
    for (const line of texts.lines) {
      ctx.fillText(line, x, y);
      y += px(18);
    }

    if (!this.stampShown) return;
    ctx.font = `${px(9)}px ${FONT_FAMILY}`;
    ctx.textAlign = 'right';
    if (this.scrubbedMs !== null) ctx.fillStyle = canvasColors.scrubbed;
    ctx.fillText(texts.stamp, canvas.width - px(15 + this.coveredRightPx), canvas.height - px(15));
  }

  /** The signal delay at the drawn instant; the DSN's measured figure only beside the running present. */
  private signalDelayLines(mission: Mission, drawnMs: number): string[] {
    const oneWay = oneWayLightTimeAt(mission, this.points, this.pointTimes, drawnMs);
    if (oneWay === null) return [];
    const measured = this.scrubbedMs === null ? measuredOneWaySeconds(this.dsnContactsOf(mission)) : null;
    return [signalDelayText(oneWay, measured)];
  }

  /** What the canvas says while it has no samples to draw. */
  private emptyText(): string {
    return this.mission ? this.emptyTextOf(this.mission) : 'Select a mission to view trajectory';
  }

  private drawLoading(): void {
    const { ctx, canvas } = this;
    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `${px(12)}px ${FONT_FAMILY}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(this.emptyText(), canvas.width / 2, canvas.height / 2);
  }
}
