// The spacecraft's part of the plot: its path, the whole flight's faint
// trail, the marker with its glow, and the arrow at the canvas's edge when
// the marker is off screen; and the marker's region, which repaints alone
// when only the glow or the marker's place changed.

import { canvasColors, px, type Box } from './plot_frame';
import type { TrajectoryPoint } from './records';
import { edgeArrow, type SampleToScreen } from './scene';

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

/**
 * Adds the polyline through samples 0..lastIndex to the current path. A
 * sample closer than one device pixel to the last vertex is left out:
 * dense series (thousands of samples on a few hundred pixels) then cost
 * what their drawn length costs, and look the same.
 */
export function tracePolyline(
  ctx: CanvasRenderingContext2D,
  series: readonly TrajectoryPoint[],
  lastIndex: number,
  toScreen: SampleToScreen,
): void {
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

/** Samples 0..lastIndex of a series as one stroke. */
export function strokeSeries(
  ctx: CanvasRenderingContext2D,
  series: readonly TrajectoryPoint[],
  lastIndex: number,
  toScreen: SampleToScreen,
  colour: string,
  widthPx: number,
): void {
  ctx.strokeStyle = colour;
  ctx.lineWidth = px(widthPx);
  ctx.beginPath();
  tracePolyline(ctx, series, lastIndex, toScreen);
  ctx.stroke();
}

/** The path: dim the whole sample window, bright up to the present sample. */
export function drawPath(
  ctx: CanvasRenderingContext2D,
  points: readonly TrajectoryPoint[],
  presentIndex: number,
  toScreen: SampleToScreen,
): void {
  strokeSeries(ctx, points, points.length - 1, toScreen, canvasColors.pathDim, 1.5);
  strokeSeries(ctx, points, presentIndex, toScreen, canvasColors.pathTraveled, 2);
}

/** The whole flight, faint, under the sample window; nothing for fewer than two points. */
export function drawFlightTrail(ctx: CanvasRenderingContext2D, flight: readonly TrajectoryPoint[], toScreen: SampleToScreen): void {
  if (flight.length <= 1) return;
  strokeSeries(ctx, flight, flight.length - 1, toScreen, canvasColors.flightTrail, 1.25);
}

/** The marker: a dot glowing by `glow` (0 to 1), in a thin ring. */
export function drawSpacecraft(ctx: CanvasRenderingContext2D, x: number, y: number, glow: number): void {
  ctx.beginPath();
  ctx.arc(x, y, px(MARKER_DOT_PX), 0, Math.PI * 2);
  ctx.fillStyle = canvasColors.spacecraft;
  ctx.shadowColor = canvasColors.spacecraftGlow;
  ctx.shadowBlur = px(MARKER_GLOW_MIN_PX + MARKER_GLOW_SWING_PX * glow);
  ctx.fill();
  ctx.shadowBlur = 0;
  ctx.shadowColor = 'transparent';

  ctx.beginPath();
  ctx.arc(x, y, px(MARKER_RING_PX), 0, Math.PI * 2);
  ctx.strokeStyle = canvasColors.spacecraft;
  ctx.lineWidth = px(1);
  ctx.stroke();
}

/** A filled arrow head with its tip `size` from (x, y) in the direction `angle`. */
export function fillArrowHead(ctx: CanvasRenderingContext2D, x: number, y: number, angle: number, size: number): void {
  ctx.beginPath();
  ctx.moveTo(x + Math.cos(angle) * size, y + Math.sin(angle) * size);
  ctx.lineTo(x + Math.cos(angle + 2.5) * size, y + Math.sin(angle + 2.5) * size);
  ctx.lineTo(x + Math.cos(angle - 2.5) * size, y + Math.sin(angle - 2.5) * size);
  ctx.closePath();
  ctx.fill();
}

/** An arrow at the canvas's edge toward the spacecraft when it is off screen. */
export function drawEdgeArrow(ctx: CanvasRenderingContext2D, x: number, y: number, width: number, height: number): void {
  const arrow = edgeArrow(x, y, width, height, px(EDGE_ARROW_INSET_PX));
  if (!arrow) return;
  ctx.fillStyle = canvasColors.spacecraft;
  fillArrowHead(ctx, arrow.x, arrow.y, arrow.angle, px(EDGE_ARROW_PX) / 1.2);
}

/**
 * The marker's region as drawSpacecraft draws it at (x, y), its glow at its
 * widest, with `margin` around it; off screen, the arrow at the edge that
 * points to it.
 */
export function markerBox(x: number, y: number, width: number, height: number, margin: number): Box {
  const arrow = edgeArrow(x, y, width, height, px(EDGE_ARROW_INSET_PX));
  if (arrow) {
    const r = px(EDGE_ARROW_PX) + margin;
    return { x0: arrow.x - r, y0: arrow.y - r, x1: arrow.x + r, y1: arrow.y + r };
  }
  const reach = Math.max(px(MARKER_DOT_PX) + px(MARKER_GLOW_REACH_PX), px(MARKER_RING_PX + 0.5)) + margin;
  return { x0: x - reach, y0: y - reach, x1: x + reach, y1: y + reach };
}
