// The bodies of the plot besides the spacecraft: the centre body, the Moon,
// the planets with their orbits, the 1 AU circle, the pointer toward the Sun
// from the Earth, and their labels, placed where no other label stands.

import { canvasColors, plotFontFamily, px, type Box, type PlotData, type PlotFrame } from './plot_frame';
import { fillArrowHead } from './plot_trajectory';
import {
  auCircleRadius,
  genericLayout,
  MOON_ORBIT_RADIUS_KM,
  planeToScreen,
  screenPxPerKm,
  type Layout,
  type SampleToScreen,
} from './scene';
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

/** A body drawn besides the centre and the spacecraft, on screen in device pixels. */
export interface SceneBody {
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
export interface SunPointer {
  x: number;
  y: number;
  angle: number;
}

/** The two views drawn in the stored x-y plane: about the Sun, or about the Earth (Lagrange points). */
export type GenericCentre = 'earth_centered' | 'sun_centered';

// Planet dots and the Earth's in Sun-centred views.
const PLANET_DOT_PX = 3.5;
const EARTH_DOT_PX = 5;
// A planet whose orbit would be smaller than this on screen is left out (the Earth and the destination never).
const MIN_ORBIT_PX = 12;
// The pointer toward the Sun: where its shaft starts and ends, out from the Earth.
const SUN_POINTER_FROM_PX = 18;
export const SUN_POINTER_TIP_PX = 52;

// The planets' places, computed at most once a minute of drawn time for every frame.
const planetClock = new PlanetClock();

/** The layout of the views about the Sun and the Earth: the samples and the destination's whole orbit fit. */
export function genericPlotLayout(data: PlotData, width: number, height: number): Layout | null {
  return genericLayout(data.points, width, height, data.mission ? destinationReachKm(data.mission) : 0);
}

/**
 * The bodies a generic view draws besides its centre, on screen: about the
 * Sun the planets whose orbits fit the view (the Earth and the mission's
 * destination always); about the Earth the Moon, and for Lagrange-point
 * missions the way to the Sun.
 */
export function sceneBodies(
  frame: PlotFrame,
  centre: GenericCentre,
  layout: Layout,
): { bodies: SceneBody[]; sun: SunPointer | null } {
  const { mission } = frame.data;
  const now = frame.atMs;
  const screen = planeToScreen(layout, frame.view);
  const { zoom } = frame.view;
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
  const viewRadiusKm = (Math.min(frame.width, frame.height) * 0.38) / screenPxPerKm(layout, frame.view);
  const positions = planetClock.at(now);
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
 * it must be shown: then each place in turn is moved right along its row, past whatever stands there, as far as the
 * canvas's right edge (`rightEdge`, device pixels), and failing all that it takes the first place.
 */
export class LabelPlacer {
  private readonly taken: Box[] = [];

  constructor(private readonly rightEdge = Infinity) {}

  claim(box: Box): void {
    this.taken.push(box);
  }

  /** The box of a label drawBody puts centred below a body. */
  claimLabelBelow(x: number, y: number, radiusPx: number, text: string, ctx: CanvasRenderingContext2D): void {
    ctx.font = `${px(10)}px ${plotFontFamily()}`;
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
    const boxAt = (lx: number, ly: number): Box => ({ x0: lx, y0: ly - size, x1: lx + width, y1: ly + size / 3 });
    const blocking = (box: Box): Box | undefined =>
      this.taken.find((t) => t.x0 < box.x1 && box.x0 < t.x1 && t.y0 < box.y1 && box.y0 < t.y1);
    for (const [lx, ly] of candidates) {
      const box = boxAt(lx, ly);
      if (!blocking(box)) {
        this.claim(box);
        return { x: lx, y: ly };
      }
    }
    if (!must) return null;
    // Each place in turn, moved along its row past whatever stands there.
    for (const [firstX, ly] of candidates) {
      // Each step passes one box that stands in the way; there are few.
      for (let lx = firstX, step = 0; lx + width <= this.rightEdge && step <= this.taken.length; step++) {
        const box = boxAt(lx, ly);
        const hit = blocking(box);
        if (!hit) {
          this.claim(box);
          return { x: lx, y: ly };
        }
        lx = hit.x1 + gap;
      }
    }
    const [lx, ly] = candidates[0]!;
    this.claim(boxAt(lx, ly));
    return { x: lx, y: ly };
  }
}

/** A body with its glow, and its name centred below it. */
export function drawBody(ctx: CanvasRenderingContext2D, x: number, y: number, radiusPx: number, colour: string, label: string): void {
  ctx.beginPath();
  ctx.arc(x, y, px(radiusPx), 0, Math.PI * 2);
  ctx.fillStyle = colour;
  ctx.shadowColor = colour;
  ctx.shadowBlur = px(2 * radiusPx);
  ctx.fill();
  ctx.shadowBlur = 0;
  ctx.shadowColor = 'transparent';

  ctx.fillStyle = canvasColors.labelBright;
  ctx.font = `${px(10)}px ${plotFontFamily()}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(label, x, y + px(radiusPx) + px(14));
}

/**
 * About the Sun: the orbits of the planets drawn, the 1 AU circle with its
 * label where it helps, and the Sun. Their room is claimed from the labels.
 */
export function drawSunCentre(
  ctx: CanvasRenderingContext2D,
  frame: PlotFrame,
  layout: Layout,
  bodies: readonly SceneBody[],
  labels: LabelPlacer,
  toScreen: SampleToScreen,
): void {
  const [cx, cy] = planeToScreen(layout, frame.view)(0, 0);
  const { zoom } = frame.view;
  const au = auCircleRadius(layout.pxPerKm, frame.width, frame.height);
  for (const body of bodies) {
    // The 1 AU circle stands for the Earth's orbit where it is drawn.
    if (body.planet && !(body.planet === 'Earth' && au !== null)) strokeOrbit(ctx, body.planet, frame.atMs, toScreen);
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
    ctx.font = `${px(9)}px ${plotFontFamily()}`;
    ctx.fillStyle = canvasColors.label;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillText('1 AU', lx, ly);
    labels.claim({ x0: lx, y0: ly - px(9), x1: lx + ctx.measureText('1 AU').width, y1: ly + px(3) });
  }
  drawBody(ctx, cx, cy, 8, canvasColors.sun, 'Sun');
  labels.claimLabelBelow(cx, cy, 8, 'Sun', ctx);
  labels.claim({ x0: cx - px(9), y0: cy - px(9), x1: cx + px(9), y1: cy + px(9) });
}

/** The Moon's orbit, dashed and faint, along the path `trace` adds to the current one. */
export function strokeMoonOrbit(ctx: CanvasRenderingContext2D, trace: () => void): void {
  ctx.strokeStyle = canvasColors.orbitRef;
  ctx.lineWidth = px(1);
  ctx.setLineDash([px(4), px(4)]);
  ctx.beginPath();
  trace();
  ctx.stroke();
  ctx.setLineDash([]);
}

/** About the Earth: the Moon's mean orbit, the Earth, and the pointer toward the Sun when there is one. */
export function drawEarthCentre(
  ctx: CanvasRenderingContext2D,
  frame: PlotFrame,
  layout: Layout,
  sun: SunPointer | null,
  labels: LabelPlacer,
): void {
  const [cx, cy] = planeToScreen(layout, frame.view)(0, 0);
  const moonOrbitPx = MOON_ORBIT_RADIUS_KM * layout.pxPerKm * frame.view.zoom;
  strokeMoonOrbit(ctx, () => ctx.arc(cx, cy, moonOrbitPx, 0, Math.PI * 2));
  drawBody(ctx, cx, cy, 10, canvasColors.earth, 'Earth');
  labels.claimLabelBelow(cx, cy, 10, 'Earth', ctx);
  if (sun) drawSunPointer(ctx, sun, labels);
}

/**
 * The bodies besides the centre, after every dot has claimed its room: the
 * Earth and the destination get their labels first.
 */
export function drawSceneBodies(ctx: CanvasRenderingContext2D, bodies: readonly SceneBody[], labels: LabelPlacer): void {
  for (const body of bodies) {
    const r = px(body.radiusPx + 1);
    labels.claim({ x0: body.x - r, y0: body.y - r, x1: body.x + r, y1: body.y + r });
  }
  const order = [...bodies].sort((a, b) => rank(a) - rank(b));
  for (const body of order) drawSceneBody(ctx, body, labels);
}

/** A planet's orbit about the Sun, faint and thin. */
function strokeOrbit(ctx: CanvasRenderingContext2D, planet: PlanetName, now: number, toScreen: SampleToScreen): void {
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
function drawSceneBody(ctx: CanvasRenderingContext2D, body: SceneBody, labels: LabelPlacer): void {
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
  ctx.font = `${px(10)}px ${plotFontFamily()}`;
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
function drawSunPointer(ctx: CanvasRenderingContext2D, sun: SunPointer, labels: LabelPlacer): void {
  const c = Math.cos(sun.angle);
  const s = Math.sin(sun.angle);
  const x0 = sun.x + c * px(SUN_POINTER_FROM_PX);
  const y0 = sun.y + s * px(SUN_POINTER_FROM_PX);
  const x1 = sun.x + c * px(SUN_POINTER_TIP_PX);
  const y1 = sun.y + s * px(SUN_POINTER_TIP_PX);
  ctx.strokeStyle = canvasColors.sun;
  ctx.fillStyle = canvasColors.sun;
  ctx.lineWidth = px(1.5);
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
  fillArrowHead(ctx, x1, y1, sun.angle, px(7));
  ctx.font = `${px(10)}px ${plotFontFamily()}`;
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
