// The repaint boxes of the overlay and the stamp hold the texts where the
// overlay draws them: a repaint that misses them leaves old digits behind.

import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Box, PlotFrame } from '../../src/plot_frame';
import { drawInfoOverlay, regionBoxes } from '../../src/plot_overlay';
import { missionRecord } from '../support/records';

interface Written {
  text: string;
  x: number;
  y: number;
  width: number;
  align: string;
}

// A 2D context that measures every character 6 px wide and keeps what it writes.
function recordingContext(): { ctx: CanvasRenderingContext2D; written: Written[] } {
  const written: Written[] = [];
  const ctx = {
    font: '',
    fillStyle: '',
    textAlign: 'left',
    textBaseline: 'alphabetic',
    save() {},
    restore() {},
    measureText: (text: string) => ({ width: text.length * 6 }),
    fillText(text: string, x: number, y: number) {
      written.push({ text, x, y, width: text.length * 6, align: this.textAlign });
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, written };
}

function inside(w: Written, box: Box | null): boolean {
  if (!box) return false;
  const left = w.align === 'right' ? w.x - w.width : w.x;
  return left >= box.x0 && left + w.width <= box.x1 && w.y >= box.y0 && w.y <= box.y1;
}

beforeEach(() => vi.stubGlobal('window', { devicePixelRatio: 1 }));
afterEach(() => vi.unstubAllGlobals());

test.each([
  ['nothing covering the canvas', 0],
  ['the details panel over its right edge', 400],
])('the boxes hold the figures and the stamp as drawn, %s', (_what, coveredRightPx) => {
  const frame = {
    width: 1000,
    height: 700,
    coveredRightPx,
    stampShown: true,
    scrubbed: false,
  } as unknown as PlotFrame;
  const texts = { title: missionRecord().name, lines: ['Distance: 384,400 km', 'Speed: 1.02 km/s'], stamp: '2026-04-02 00:30:00 UTC' };
  const { ctx, written } = recordingContext();
  drawInfoOverlay(ctx, frame, texts);
  const widthOf = (font: string, text: string): number => {
    ctx.font = font;
    return ctx.measureText(text).width;
  };
  const boxes = regionBoxes(widthOf, frame, null, texts);
  const stamp = written.find((w) => w.text === texts.stamp)!;
  expect(inside(stamp, boxes.stamp)).toBe(true);
  for (const line of written.filter((w) => w !== stamp)) {
    expect(boxes.overlay.some((drawn) => inside(line, drawn.box)), line.text).toBe(true);
  }
});
