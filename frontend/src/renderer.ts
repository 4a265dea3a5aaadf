// Draws the trajectory plot on its canvas: the frame it is given (the
// mission and its series, the view, the drawn instant), whole or inside
// chosen boxes. It decides nothing about when to draw and listens to
// nothing; the plot's controller does (plot_controller.ts).

import { coverage } from './freshness';
import {
  drawBody,
  drawEarthCentre,
  drawSceneBodies,
  drawSunCentre,
  genericPlotLayout,
  LabelPlacer,
  sceneBodies,
  strokeMoonOrbit,
  type GenericCentre,
} from './plot_bodies';
import { canvasColors, hasSamples, plotFontFamily, px, unionBox, type Box, type PlotFrame, type RegionBoxes } from './plot_frame';
import { drawInfoOverlay, drawScaleBar, overlayAt, regionBoxes, scaleBarRoom } from './plot_overlay';
import { drawEdgeArrow, drawFlightTrail, drawPath, drawSpacecraft, tracePolyline } from './plot_trajectory';
import { pixelRatio } from './plot_view';
import type { Mission, TrajectoryPoint } from './records';
import {
  cislunarLayout,
  generateStars,
  interpolatePosition,
  moonMeanAngleRad,
  MOON_ORBIT_RADIUS_KM,
  planeToScreen,
  presentIndex,
  sampleToScreen,
  screenPxPerKm,
  type Layout,
  type OverlayTexts,
  type Star,
} from './scene';

/** Where a view puts the marker on screen, and its scale on screen (device px per km). */
interface DrawnScene {
  marker: [number, number];
  pxPerKm: number;
}

/** A copy of the scene beneath a part that repaints on its own, as the last whole frame drew it. */
interface Beneath {
  box: Box;
  pixels: HTMLCanvasElement;
}

// How far a part may grow or move from where the last whole frame put it
// and still be repainted from the copy beneath it, CSS pixels: a figure a
// few digits longer, the stamp likewise (it grows leftwards), the marker a
// few pixels along its path.
const BENEATH_OVERLAY_SLACK_PX = 60;
const BENEATH_STAMP_SLACK_PX = 40;
const BENEATH_MARKER_SLACK_PX = 16;

const MEASURED_TEXTS_KEPT = 64;

/** The box within the canvas, in whole device pixels; null when nothing of it is on the canvas. */
function onCanvas(box: Box, width: number, height: number): Box | null {
  const out = {
    x0: Math.max(0, Math.floor(box.x0)),
    y0: Math.max(0, Math.floor(box.y0)),
    x1: Math.min(width, Math.ceil(box.x1)),
    y1: Math.min(height, Math.ceil(box.y1)),
  };
  return out.x1 > out.x0 && out.y1 > out.y0 ? out : null;
}

function holds(outer: Box, inner: Box): boolean {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

/** Each star a white disc of r CSS pixels at its own opacity; with `within`, only those that touch one of its boxes. */
function paintStars(ctx: CanvasRenderingContext2D, stars: readonly Star[], dpr: number, within: readonly Box[] | null): void {
  ctx.fillStyle = '#ffffff';
  for (const star of stars) {
    // Its antialiased rim reaches half a pixel further.
    const r = star.r * dpr + 1;
    if (within && !within.some((b) => star.x + r >= b.x0 && star.x - r <= b.x1 && star.y + r >= b.y0 && star.y - r <= b.y1)) {
      continue;
    }
    ctx.globalAlpha = star.a;
    ctx.beginPath();
    ctx.arc(star.x, star.y, star.r * dpr, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

/** Where the cislunar view puts the craft at the drawn instant; null without a sample to stand on. */
function cislunarScene(frame: PlotFrame, layout: Layout): DrawnScene | null {
  const { points, pointTimes } = frame.data;
  const craft = interpolatePosition(points, pointTimes, frame.atMs);
  const marker = sampleToScreen(layout, frame.view, true)(craft.x, craft.y, craft.z);
  return points[craft.index] ? { marker, pxPerKm: screenPxPerKm(layout, frame.view) } : null;
}

/** Where a generic view puts the craft: on the present sample, in the stored x-y plane. */
function genericScene(frame: PlotFrame, layout: Layout): DrawnScene {
  const { points, pointTimes } = frame.data;
  const here = points[presentIndex(pointTimes, frame.atMs)]!;
  const marker = sampleToScreen(layout, frame.view, false)(here.x, here.y, here.z);
  return { marker, pxPerKm: screenPxPerKm(layout, frame.view) };
}

/** Where a frame's marker and scale stand, as its whole drawing puts them; null when it draws none. */
function placeScene(frame: PlotFrame): DrawnScene | null {
  if (!hasSamples(frame)) return null;
  if (frame.data.mission.mission_type === 'crewed_lunar') {
    return cislunarScene(frame, cislunarLayout(frame.data.points, frame.width, frame.height));
  }
  const layout = genericPlotLayout(frame.data, frame.width, frame.height);
  return layout && genericScene(frame, layout);
}

export class PlotRenderer {
  private readonly ctx: CanvasRenderingContext2D;
  // This canvas's sky, regenerated only when its backing size changes.
  private stars: Star[] = [];
  private starsSize = '';
  // The scene beneath the overlay, the stamp and the marker, from the last
  // whole frame: a region repaint restores it and draws only what lies on top.
  private beneath: Beneath[] = [];
  private spare: HTMLCanvasElement[] = [];
  // Widths of the texts measured lately, by font and text: from one second
  // to the next only the figures that changed are measured again.
  private readonly widths = new Map<string, number>();
  private readonly measurers = new Map<string, CanvasRenderingContext2D>();

  constructor(canvas: HTMLCanvasElement) {
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('The trajectory canvas has no 2D context');
    this.ctx = ctx;
  }

  /** The overlay's texts of a frame for the sample the marker stands on, fitted to the canvas. */
  overlay(frame: PlotFrame, mission: Mission, shown: TrajectoryPoint): OverlayTexts {
    return overlayAt(this.ctx, frame, mission, shown);
  }

  /** Where the overlay, the stamp and the marker of a frame lie (see regionBoxes). */
  regions(frame: PlotFrame, marker: readonly [number, number] | null, texts: OverlayTexts | null): RegionBoxes {
    return regionBoxes((font, text) => this.textWidth(font, text), frame, marker, texts);
  }

  /**
   * A text's width in a font, measured on a context of its own that keeps
   * that font: setting a font costs more than measuring with it.
   */
  private textWidth(font: string, text: string): number {
    const key = `${font}\n${text}`;
    let width = this.widths.get(key);
    if (width === undefined) {
      let measure = this.measurers.get(font);
      if (!measure) {
        const made = document.createElement('canvas').getContext('2d');
        if (!made) throw new Error('A canvas to measure texts on has no 2D context');
        made.font = font;
        this.measurers.set(font, made);
        measure = made;
      }
      width = measure.measureText(text).width;
      // A ticking clock would fill it without end: what the last minute measured is plenty.
      if (this.widths.size >= MEASURED_TEXTS_KEPT) this.widths.clear();
      this.widths.set(key, width);
    }
    return width;
  }

  /**
   * Clears the canvas and draws the whole frame, with `texts` as its
   * overlay. The planets' labels keep clear of the overlay as `drawn` holds
   * it; the scene beneath `drawn` is kept for the region repaints to come.
   */
  drawFull(frame: PlotFrame, texts: OverlayTexts | null, drawn: RegionBoxes): void {
    const { ctx } = this;
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    const scene = this.paintScene(frame, drawn, null);
    this.keepBeneath(scene ? drawn : null);
    if (scene) this.paintTop(frame, scene, texts);
  }

  /**
   * Draws the frame again inside these boxes only. Where the scene beneath
   * them was kept it is put back and only the marker, the scale bar and the
   * texts are drawn over it; otherwise the whole scene is drawn again,
   * clipped to them. Either way each box is cleared first, and the scene is
   * drawn once for all of them together (the web view repaints the canvas's
   * changed part as one rectangle either way).
   */
  drawClipped(
    frame: PlotFrame,
    texts: OverlayTexts | null,
    clips: readonly Box[],
    drawn: RegionBoxes,
    parts: RegionBoxes,
  ): void {
    const { ctx } = this;
    const { width, height } = ctx.canvas;
    const boxes = clips.map((box) => onCanvas(box, width, height)).filter((box): box is Box => box !== null);
    if (boxes.length === 0) return;
    const kept = boxes.map((box) => this.beneath.find((b) => holds(b.box, box)));
    const scene = kept.every((b) => b !== undefined) ? placeScene(frame) : null;
    ctx.save();
    ctx.beginPath();
    for (const box of boxes) ctx.rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    ctx.clip();
    for (const box of boxes) ctx.clearRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    if (scene) {
      boxes.forEach((box, i) => {
        const { box: from, pixels } = kept[i]!;
        const w = box.x1 - box.x0;
        const h = box.y1 - box.y0;
        ctx.drawImage(pixels, box.x0 - from.x0, box.y0 - from.y0, w, h, box.x0, box.y0, w, h);
      });
      this.paintTop(frame, scene, texts, { parts, boxes });
    } else {
      const drawnScene = this.paintScene(frame, drawn, boxes);
      if (drawnScene) this.paintTop(frame, drawnScene, texts, { parts, boxes });
    }
    ctx.restore();
  }

  /**
   * Copies the scene beneath each part of `drawn` (with room to grow) out
   * of the canvas; none when the frame has no such parts.
   */
  private keepBeneath(drawn: RegionBoxes | null): void {
    const { canvas } = this.ctx;
    this.spare.push(...this.beneath.map((b) => b.pixels));
    this.beneath = [];
    if (!drawn) return;
    const grown = (box: Box | null, left: number, top: number, right: number, bottom: number): Box | null =>
      box && { x0: box.x0 - px(left), y0: box.y0 - px(top), x1: box.x1 + px(right), y1: box.y1 + px(bottom) };
    const overlay = drawn.overlay.reduce<Box | null>((acc, line) => unionBox(acc, line.box), null);
    const m = BENEATH_MARKER_SLACK_PX;
    const wanted = [
      grown(overlay, 0, 0, BENEATH_OVERLAY_SLACK_PX, 0),
      grown(drawn.stamp, BENEATH_STAMP_SLACK_PX, 0, 0, 0),
      grown(drawn.marker, m, m, m, m),
    ];
    for (const want of wanted) {
      const box = want && onCanvas(want, canvas.width, canvas.height);
      if (!box) continue;
      const pixels = this.spare.pop() ?? document.createElement('canvas');
      pixels.width = box.x1 - box.x0;
      pixels.height = box.y1 - box.y0;
      const copy = pixels.getContext('2d');
      if (!copy) continue;
      copy.drawImage(canvas, box.x0, box.y0, pixels.width, pixels.height, 0, 0, pixels.width, pixels.height);
      this.beneath.push({ box, pixels });
    }
    this.spare = [];
  }

  /**
   * What lies over the scene: the marker, the scale bar, the arrow to an
   * off-screen marker and the texts. Inside clip boxes, only the parts
   * (where `parts` has them) that reach into a box are drawn.
   */
  private paintTop(
    frame: PlotFrame,
    scene: DrawnScene,
    texts: OverlayTexts | null,
    clipped: { parts: RegionBoxes; boxes: readonly Box[] } | null = null,
  ): void {
    const { ctx } = this;
    const meets = (a: Box, b: Box): boolean => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    const shows = (part: Box | null | undefined): boolean =>
      clipped === null || (!!part && clipped.boxes.some((box) => meets(box, part)));
    const [x, y] = scene.marker;
    const marker = shows(clipped?.parts.marker);
    if (marker) drawSpacecraft(ctx, x, y, frame.glow);
    if (shows(scaleBarRoom(frame))) drawScaleBar(ctx, frame, scene.pxPerKm);
    // Off screen, the marker's region is the arrow's.
    if (marker) drawEdgeArrow(ctx, x, y, frame.width, frame.height);
    if (texts) {
      const partOf = (line: number | 'stamp'): Box | null | undefined =>
        line === 'stamp' ? clipped?.parts.stamp : clipped?.parts.overlay[line]?.box;
      drawInfoOverlay(ctx, frame, texts, (line) => shows(partOf(line)));
    }
  }

  /**
   * The scene of a frame beneath its marker and texts, over whatever is on
   * the canvas (cleared by the caller); `clip` the boxes it is clipped to,
   * if any: the sky outside them is not drawn at all. Returns where the
   * marker and the scale stand; null when the frame has none (its empty
   * text is drawn instead).
   */
  private paintScene(frame: PlotFrame, drawn: RegionBoxes, clip: readonly Box[] | null): DrawnScene | null {
    const { ctx } = this;
    this.drawStars(clip);
    if (!hasSamples(frame)) {
      this.drawEmpty(frame);
      return null;
    }
    // Positions go through the view (zoom and pan); sizes of dots, lines and
    // labels stay in CSS pixels at every zoom.
    ctx.save();
    let scene: DrawnScene | null;
    switch (frame.data.mission.mission_type) {
      case 'crewed_lunar':
        scene = this.drawCislunar(frame);
        break;
      case 'lagrange':
        scene = this.drawGenericTrajectory(frame, 'earth_centered', drawn);
        break;
      default:
        // Interstellar and heliocentric flights alike.
        scene = this.drawGenericTrajectory(frame, 'sun_centered', drawn);
    }
    ctx.restore();
    return scene;
  }

  private drawStars(within: readonly Box[] | null): void {
    // Drawn afresh with every whole frame rather than kept in a layer: a few
    // hundred small discs cost less than a millisecond, and a layer would hold
    // a second canvas-sized buffer for the page's whole life.
    const { width, height } = this.ctx.canvas;
    const size = `${width}x${height}`;
    if (size !== this.starsSize) {
      this.stars = generateStars(width, height);
      this.starsSize = size;
    }
    paintStars(this.ctx, this.stars, pixelRatio(), within);
  }

  /** Earth, the Moon's orbit and the Moon, and the flight up to the drawn instant; null when nothing could be placed. */
  private drawCislunar(frame: PlotFrame): DrawnScene | null {
    const { ctx } = this;
    const { points, pointTimes, moonPoints, moonTimes } = frame.data;
    const now = frame.atMs;
    const layout = cislunarLayout(points, frame.width, frame.height);
    const toScreen = sampleToScreen(layout, frame.view, true);
    const [ex, ey] = planeToScreen(layout, frame.view)(0, 0);
    const moonOrbitPx = MOON_ORBIT_RADIUS_KM * layout.pxPerKm * frame.view.zoom;

    strokeMoonOrbit(ctx, () => {
      if (moonPoints.length > 0) tracePolyline(ctx, moonPoints, moonPoints.length - 1, toScreen);
      else ctx.arc(ex, ey, moonOrbitPx, 0, Math.PI * 2);
    });

    drawPath(ctx, points, presentIndex(pointTimes, now), toScreen);

    drawBody(ctx, ex, ey, 10, canvasColors.earth, 'Earth');
    // The Moon's samples where they reach; its mean orbit outside them (a flight long over).
    if (coverage(moonTimes, now).kind === 'covers') {
      const moon = interpolatePosition(moonPoints, moonTimes, now);
      const [mx, my] = toScreen(moon.x, moon.y, moon.z);
      drawBody(ctx, mx, my, 5, canvasColors.moon, 'Moon');
    } else {
      const theta = moonMeanAngleRad(now);
      drawBody(ctx, ex + Math.cos(theta) * moonOrbitPx, ey - Math.sin(theta) * moonOrbitPx, 5, canvasColors.moon, 'Moon');
    }

    return cislunarScene(frame, layout);
  }

  /**
   * The centre body and the flight in the stored x-y plane up to the drawn
   * instant; null when nothing could be scaled.
   */
  private drawGenericTrajectory(frame: PlotFrame, centre: GenericCentre, drawn: RegionBoxes): DrawnScene | null {
    const { ctx } = this;
    const { points, pointTimes, flightPoints } = frame.data;
    const layout = genericPlotLayout(frame.data, frame.width, frame.height);
    if (!layout) return null;
    const toScreen = sampleToScreen(layout, frame.view, false);
    const { bodies, sun } = sceneBodies(frame, centre, layout);
    const labels = new LabelPlacer(frame.width);
    // The figures at the top left and the scale bar at the top right keep their room.
    for (const line of drawn.overlay) labels.claim(line.box);
    labels.claim(scaleBarRoom(frame));

    if (centre === 'sun_centered') drawSunCentre(ctx, frame, layout, bodies, labels, toScreen);
    else drawEarthCentre(ctx, frame, layout, sun, labels);

    // The whole flight first, faint, then the sample window over it.
    drawFlightTrail(ctx, flightPoints, toScreen);
    drawPath(ctx, points, presentIndex(pointTimes, frame.atMs), toScreen);

    const scene = genericScene(frame, layout);
    const { marker } = scene;
    // The marker's own place is kept free of labels.
    labels.claim({ x0: marker[0] - px(9), y0: marker[1] - px(9), x1: marker[0] + px(9), y1: marker[1] + px(9) });
    drawSceneBodies(ctx, bodies, labels);
    return scene;
  }

  /** What the canvas says while it has no samples to draw, in its middle. */
  private drawEmpty(frame: PlotFrame): void {
    const { ctx } = this;
    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `${px(12)}px ${plotFontFamily()}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(frame.emptyText, frame.width / 2, frame.height / 2);
  }
}
