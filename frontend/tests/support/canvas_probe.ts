// Watches what the page draws on its trajectory canvas: every frame starts
// with a clearRect of the whole canvas, and the probe keeps the texts of the
// latest frame with their positions on screen (after the drawing transform).
// Drawing on other canvases (the renderer's star layer) is not counted.

export interface DrawnText {
  text: string;
  /** Device pixels on the canvas. */
  x: number;
  y: number;
  font: string;
  /** The fill style it was drawn in. */
  fill: string;
}

/** A circle or arc added to a path, centre and radius in device pixels on the canvas. */
export interface DrawnArc {
  x: number;
  y: number;
  r: number;
}

export interface CanvasProbe {
  /** Frames drawn since the last reset. */
  frames: number;
  /** Texts of the latest frame. */
  texts: DrawnText[];
  /** Arcs of the latest frame (bodies, the spacecraft's dot and ring). */
  arcs: DrawnArc[];
  reset(): void;
}

declare global {
  interface Window {
    __canvas: CanvasProbe;
  }
}

/** Runs inside the page before its scripts (serialised by the test driver). */
export function installCanvasProbe(): void {
  const probe: CanvasProbe = {
    frames: 0,
    texts: [],
    arcs: [],
    reset() {
      probe.frames = 0;
    },
  };
  window.__canvas = probe;
  const proto = CanvasRenderingContext2D.prototype;
  const clearRect = proto.clearRect;
  const watched = (ctx: CanvasRenderingContext2D): boolean => ctx.canvas.id === 'trajectory-canvas';
  proto.clearRect = function (this: CanvasRenderingContext2D, x: number, y: number, w: number, h: number) {
    if (watched(this)) {
      probe.frames += 1;
      probe.texts = [];
      probe.arcs = [];
    }
    clearRect.call(this, x, y, w, h);
  };
  const fillText = proto.fillText;
  proto.fillText = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, maxWidth?: number) {
    const m = this.getTransform();
    if (watched(this)) {
      probe.texts.push({ text: String(text), x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f, font: this.font, fill: String(this.fillStyle) });
    }
    if (maxWidth === undefined) fillText.call(this, text, x, y);
    else fillText.call(this, text, x, y, maxWidth);
  };
  const arc = proto.arc;
  proto.arc = function (this: CanvasRenderingContext2D, x: number, y: number, r: number, start: number, end: number, ccw?: boolean) {
    if (watched(this)) {
      const m = this.getTransform();
      probe.arcs.push({ x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f, r: r * Math.hypot(m.a, m.b) });
    }
    arc.call(this, x, y, r, start, end, ccw);
  };
}
