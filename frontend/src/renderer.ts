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
import { canvasColors, FONT_FAMILY, hasSamples, px, type Box, type PlotFrame, type RegionBoxes } from './plot_frame';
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
  type OverlayTexts,
  type Star,
} from './scene';

/** What a view drew: the marker on screen and the scale on screen (device px per km). */
interface DrawnScene {
  marker: [number, number];
  pxPerKm: number;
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

export class PlotRenderer {
  private readonly ctx: CanvasRenderingContext2D;
  // This canvas's sky, regenerated only when its backing size changes.
  private stars: Star[] = [];
  private starsSize = '';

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
    return regionBoxes(this.ctx, frame, marker, texts);
  }

  /**
   * Clears the canvas and draws the whole frame, with `texts` as its
   * overlay. The planets' labels keep clear of the overlay as `drawn` holds it.
   */
  drawFull(frame: PlotFrame, texts: OverlayTexts | null, drawn: RegionBoxes): void {
    const { ctx } = this;
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    this.paintScene(frame, texts, drawn, null);
  }

  /**
   * Draws the frame again inside these boxes only: each is cleared, and the
   * scene is drawn once, clipped to all of them together (the web view
   * repaints the canvas's changed part as one rectangle either way), with
   * everything beneath them drawn again.
   */
  drawClipped(frame: PlotFrame, texts: OverlayTexts | null, clips: readonly Box[], drawn: RegionBoxes): void {
    const { ctx } = this;
    const boxes = clips.filter((box) => box.x1 > box.x0 && box.y1 > box.y0);
    if (boxes.length === 0) return;
    ctx.save();
    ctx.beginPath();
    for (const box of boxes) ctx.rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    ctx.clip();
    for (const box of boxes) ctx.clearRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    this.paintScene(frame, texts, drawn, boxes);
    ctx.restore();
  }

  /**
   * Everything a frame shows, over whatever is on the canvas (cleared by the
   * caller); `clip` the boxes it is clipped to, if any: the sky outside them
   * is not drawn at all.
   */
  private paintScene(frame: PlotFrame, texts: OverlayTexts | null, drawn: RegionBoxes, clip: readonly Box[] | null): void {
    const { ctx } = this;
    this.drawStars(clip);
    if (!hasSamples(frame)) {
      this.drawEmpty(frame);
      return;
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
    if (scene) {
      drawScaleBar(ctx, frame, scene.pxPerKm);
      drawEdgeArrow(ctx, scene.marker[0], scene.marker[1], frame.width, frame.height);
      if (texts) drawInfoOverlay(ctx, frame, texts);
    }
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

  /** Earth, the Moon's orbit and the Moon, and the flight at the drawn instant; null when nothing could be placed. */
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

    const craft = interpolatePosition(points, pointTimes, now);
    const marker = toScreen(craft.x, craft.y, craft.z);
    drawSpacecraft(ctx, marker[0], marker[1], frame.glow);
    return points[craft.index] ? { marker, pxPerKm: screenPxPerKm(layout, frame.view) } : null;
  }

  /**
   * The centre body and the flight in the stored x-y plane at the drawn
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
    const m = presentIndex(pointTimes, frame.atMs);
    drawPath(ctx, points, m, toScreen);

    const here = points[m]!;
    const marker = toScreen(here.x, here.y, here.z);
    // The marker's own place is kept free of labels.
    labels.claim({ x0: marker[0] - px(9), y0: marker[1] - px(9), x1: marker[0] + px(9), y1: marker[1] + px(9) });
    drawSceneBodies(ctx, bodies, labels);

    drawSpacecraft(ctx, marker[0], marker[1], frame.glow);
    return { marker, pxPerKm: screenPxPerKm(layout, frame.view) };
  }

  /** What the canvas says while it has no samples to draw, in its middle. */
  private drawEmpty(frame: PlotFrame): void {
    const { ctx } = this;
    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `${px(12)}px ${FONT_FAMILY}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(frame.emptyText, frame.width / 2, frame.height / 2);
  }
}
