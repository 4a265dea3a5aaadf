// Watches what the page draws on its trajectory canvas: every drawing pass
// starts with a clearRect, of the whole canvas for a full frame or of one
// region when only that region is repainted; the passes of one task make one
// frame. The probe keeps the texts and arcs of the latest pass with their
// positions on screen (after the drawing transform), and the glows filled.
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

/** A shape filled with a shadow: its colour and blur in device pixels. */
export interface DrawnGlow {
  color: string;
  blur: number;
}

/** A cleared region of a partial repaint, device pixels. */
export interface ClearedRegion {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CanvasProbe {
  /** Frames drawn since the last reset: the tasks that drew anything. */
  frames: number;
  /** Of those, the ones that cleared the whole canvas. */
  fullFrames: number;
  /** The regions cleared by partial repaints since the last reset. */
  regions: ClearedRegion[];
  /** Glows of the latest pass. */
  glows: DrawnGlow[];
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
    fullFrames: 0,
    regions: [],
    texts: [],
    arcs: [],
    glows: [],
    reset() {
      probe.frames = 0;
      probe.fullFrames = 0;
      probe.regions = [];
    },
  };
  window.__canvas = probe;
  const proto = CanvasRenderingContext2D.prototype;
  const clearRect = proto.clearRect;
  const watched = (ctx: CanvasRenderingContext2D): boolean => ctx.canvas.id === 'trajectory-canvas';
  // Set from a task's first pass until its end.
  let inFrame = false;
  proto.clearRect = function (this: CanvasRenderingContext2D, x: number, y: number, w: number, h: number) {
    if (watched(this)) {
      if (!inFrame) {
        inFrame = true;
        probe.frames += 1;
        void Promise.resolve().then(() => {
          inFrame = false;
        });
      }
      const whole = x <= 0 && y <= 0 && x + w >= this.canvas.width && y + h >= this.canvas.height;
      if (whole) probe.fullFrames += 1;
      else probe.regions.push({ x, y, w, h });
      probe.texts = [];
      probe.arcs = [];
      probe.glows = [];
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
  const fill = proto.fill as (this: CanvasRenderingContext2D, ...args: unknown[]) => void;
  proto.fill = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
    if (watched(this) && this.shadowBlur > 0) probe.glows.push({ color: String(this.shadowColor), blur: this.shadowBlur });
    fill.apply(this, args);
  } as typeof proto.fill;
  const arc = proto.arc;
  proto.arc = function (this: CanvasRenderingContext2D, x: number, y: number, r: number, start: number, end: number, ccw?: boolean) {
    if (watched(this)) {
      const m = this.getTransform();
      probe.arcs.push({ x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f, r: r * Math.hypot(m.a, m.b) });
    }
    arc.call(this, x, y, r, start, end, ccw);
  };
}
