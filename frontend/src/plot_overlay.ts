// The texts over the plot: the mission's name and figures at the top left,
// the drawn instant at the bottom right, the scale bar at the top right; and
// where each of them lies, so that a line that changed alone is repainted
// alone.

import { coverage, dataEdgeText } from './freshness';
import { measuredOneWaySeconds, oneWayLightTimeAt, signalDelayText } from './light_time';
import { shownStatus } from './mission_model';
import { canvasColors, plotFontFamily, px, type Box, type DrawnLine, type PlotFrame, type RegionBoxes } from './plot_frame';
import { pixelRatio } from './plot_view';
import { markerBox } from './plot_trajectory';
import type { Mission, TrajectoryPoint } from './records';
import { overlayFiguresAbove, overlayTexts, scaleBar, type OverlayTexts } from './scene';

// The scale bar's line: its right end this far from the canvas's right edge, this far below its top.
const SCALE_BAR_RIGHT_PX = 20;
const SCALE_BAR_TOP_PX = 34;
const SCALE_BAR_MAX_PX = 110;
// Around a repainted text or marker, for antialiasing and the font's overhangs.
const REGION_MARGIN_PX = 3;

/**
 * The overlay's texts at the drawn instant for the sample the marker stands
 * on. The stamp shows that instant (the present while live); outside the
 * samples' span the figures are marked as the nearest sample's and the
 * span's end is named.
 */
export function overlayAt(ctx: CanvasRenderingContext2D, frame: PlotFrame, mission: Mission, shown: TrajectoryPoint): OverlayTexts {
  const { points, pointTimes } = frame.data;
  const drawnMs = frame.atMs;
  const edge = frame.scrubbed ? null : dataEdgeText(coverage(pointTimes, drawnMs));
  const texts = overlayTexts(mission, shown, drawnMs, {
    lines: signalDelayLines(frame, mission),
    stampMs: drawnMs,
    missionClock: shownStatus(mission, points, drawnMs) === 'active',
    edge,
  });
  return fittedOverlay(ctx, frame, mission, texts);
}

/**
 * On a plot too short for every figure above the central body, the last
 * figures (the cards and Details show them too) give way to the body when
 * they would reach it.
 */
function fittedOverlay(ctx: CanvasRenderingContext2D, frame: PlotFrame, mission: Mission, texts: OverlayTexts): OverlayTexts {
  const lunar = mission.mission_type === 'crewed_lunar';
  const radius = lunar || mission.mission_type === 'lagrange' ? 10 : 8;
  const fit = overlayFiguresAbove(frame.height / pixelRatio(), radius) - (texts.edge === undefined ? 0 : 1);
  if (fit >= texts.lines.length) return texts;
  ctx.save();
  ctx.font = `${px(10)}px ${plotFontFamily()}`;
  const widest = Math.max(0, ...texts.lines.slice(Math.max(0, fit)).map((l) => ctx.measureText(l).width));
  ctx.restore();
  if (px(20) + widest <= (lunar ? 0.35 : 0.45) * frame.width - px(radius + 6)) return texts;
  return { ...texts, lines: texts.lines.slice(0, Math.max(0, fit)) };
}

/** The signal delay at the drawn instant; the DSN's measured figure only beside the running present. */
function signalDelayLines(frame: PlotFrame, mission: Mission): string[] {
  const { points, pointTimes } = frame.data;
  const oneWay = oneWayLightTimeAt(mission, points, pointTimes, frame.atMs);
  if (oneWay === null) return [];
  const measured = frame.scrubbed ? null : measuredOneWaySeconds(frame.dsnContacts());
  return [signalDelayText(oneWay, measured)];
}

/** Which texts of the overlay to draw: its lines from the title down (0, 1, ...), and the stamp. */
export type OverlayPick = (line: number | 'stamp') => boolean;

/**
 * The name and figures at the top left, and the stamp at the bottom right
 * when the canvas shows it; of them, those `pick` names.
 */
export function drawInfoOverlay(
  ctx: CanvasRenderingContext2D,
  frame: PlotFrame,
  texts: OverlayTexts,
  pick: OverlayPick = () => true,
): void {
  const x = px(20);
  let y = px(28);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  if (pick(0)) {
    ctx.fillStyle = canvasColors.labelBright;
    ctx.font = `bold ${px(13)}px ${plotFontFamily()}`;
    ctx.fillText(texts.title, x, y);
  }
  y += px(18 * 1.2);

  // Each font is set only for a text that is drawn: setting one costs more than the text.
  const figures = texts.lines.map((text) => ({ text, fill: canvasColors.label as string }));
  if (texts.edge !== undefined) figures.unshift({ text: texts.edge, fill: canvasColors.dataEdge });
  let fontSet = false;
  figures.forEach((figure, i) => {
    if (pick(i + 1)) {
      if (!fontSet) ctx.font = `${px(10)}px ${plotFontFamily()}`;
      fontSet = true;
      ctx.fillStyle = figure.fill;
      ctx.fillText(figure.text, x, y);
    }
    y += px(18);
  });

  if (!frame.stampShown || !pick('stamp')) return;
  ctx.font = `${px(9)}px ${plotFontFamily()}`;
  ctx.textAlign = 'right';
  ctx.fillStyle = frame.scrubbed ? canvasColors.scrubbed : canvasColors.label;
  ctx.fillText(texts.stamp, frame.width - px(15 + frame.coveredRightPx), frame.height - px(15));
}

/** The scale bar at the top right: a round length in km or AU at the present zoom (device px per km). */
export function drawScaleBar(ctx: CanvasRenderingContext2D, frame: PlotFrame, pxPerKm: number): void {
  const bar = scaleBar(pxPerKm, px(SCALE_BAR_MAX_PX));
  if (!bar) return;
  // Top right: the figures hold the top left, the time bar the bottom.
  const x0 = frame.width - px(SCALE_BAR_RIGHT_PX + frame.coveredRightPx) - bar.lengthPx;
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
  ctx.font = `${px(9)}px ${plotFontFamily()}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(bar.text, x0, y - px(7));
}

/** The room the scale bar may take at its longest, kept free of labels. */
export function scaleBarRoom(frame: PlotFrame): Box {
  return {
    x0: frame.width - px(SCALE_BAR_RIGHT_PX + frame.coveredRightPx + SCALE_BAR_MAX_PX),
    y0: 0,
    x1: frame.width,
    y1: px(SCALE_BAR_TOP_PX + 4),
  };
}

/** The width of a text in a canvas font, device pixels. */
export type TextWidth = (font: string, text: string) => number;

/**
 * Where the overlay, the stamp and the marker of a frame lie, as
 * drawInfoOverlay and drawSpacecraft draw them; `marker` on screen, null
 * when none is drawn, and `texts` null when no overlay is.
 */
export function regionBoxes(
  widthOf: TextWidth,
  frame: PlotFrame,
  marker: readonly [number, number] | null,
  texts: OverlayTexts | null,
): RegionBoxes {
  const margin = px(REGION_MARGIN_PX);
  const markerRegion = marker ? markerBox(marker[0], marker[1], frame.width, frame.height, margin) : null;
  if (!texts) return { overlay: [], stamp: null, marker: markerRegion };
  // The lines at the baselines drawInfoOverlay gives them, each from its
  // font's size above the baseline to a third of it below.
  const line = (text: string, font: string, sizePx: number, baseline: number): DrawnLine => {
    const width = widthOf(font, text);
    return {
      text,
      box: { x0: px(20) - margin, y0: baseline - px(sizePx) - margin, x1: px(20) + width + margin, y1: baseline + px(sizePx / 3) + margin },
    };
  };
  const overlay = [line(texts.title, `bold ${px(13)}px ${plotFontFamily()}`, 13, px(28))];
  const figures = texts.edge !== undefined ? [texts.edge, ...texts.lines] : texts.lines;
  figures.forEach((text, i) => overlay.push(line(text, `${px(10)}px ${plotFontFamily()}`, 10, px(28) + px(18 * 1.2) + i * px(18))));
  const stampWidth = widthOf(`${px(9)}px ${plotFontFamily()}`, texts.stamp);
  return {
    overlay,
    stamp: frame.stampShown
      ? {
          // Where drawInfoOverlay writes it: clear of the covered right edge.
          x0: frame.width - px(15 + frame.coveredRightPx) - stampWidth - margin,
          y0: frame.height - px(15) - px(9) - margin,
          x1: frame.width - px(15 + frame.coveredRightPx) + margin,
          y1: frame.height - px(15) + px(3) + margin,
        }
      : null,
    marker: markerRegion,
  };
}
