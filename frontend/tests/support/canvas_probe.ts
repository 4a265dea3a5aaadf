// Watches what the page draws on its trajectory canvas: every drawing pass
// starts with a clearRect, of the whole canvas for a full frame or of some
// regions when only they are repainted; the passes of one task make one
// frame. The probe keeps what the canvas shows now: the texts and arcs with
// their positions on screen (after the drawing transform), and the glows
// filled, of the latest full frame, less those a region repaint cleared
// (by where they are anchored) and with those it drew inside its regions.
// Drawing on other canvases is not counted.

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

/** A shape filled with a shadow: its colour and blur in device pixels, at the centre of the arc it filled. */
export interface DrawnGlow {
  color: string;
  blur: number;
  x: number;
  y: number;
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
  /** Glows on the canvas now. */
  glows: DrawnGlow[];
  /** Texts on the canvas now. */
  texts: DrawnText[];
  /** Arcs on the canvas now (bodies, the spacecraft's dot and ring). */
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
  // The boxes the passes of this task cleared; null for a full frame.
  let cleared: ClearedRegion[] | null = null;
  const inside = (p: { x: number; y: number }, boxes: readonly ClearedRegion[]): boolean =>
    boxes.some((b) => p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h);
  // What a region pass draws outside its regions is clipped away.
  const shows = (p: { x: number; y: number }): boolean => cleared === null || inside(p, cleared);
  let lastArc: DrawnArc = { x: NaN, y: NaN, r: 0 };
  proto.clearRect = function (this: CanvasRenderingContext2D, x: number, y: number, w: number, h: number) {
    if (watched(this)) {
      const whole = x <= 0 && y <= 0 && x + w >= this.canvas.width && y + h >= this.canvas.height;
      if (!inFrame) {
        inFrame = true;
        probe.frames += 1;
        cleared = [];
        void Promise.resolve().then(() => {
          inFrame = false;
        });
      }
      if (whole) {
        probe.fullFrames += 1;
        cleared = null;
        probe.texts = [];
        probe.arcs = [];
        probe.glows = [];
      } else {
        const box = { x, y, w, h };
        probe.regions.push(box);
        cleared?.push(box);
        probe.texts = probe.texts.filter((t) => !inside(t, [box]));
        probe.arcs = probe.arcs.filter((a) => !inside(a, [box]));
        probe.glows = probe.glows.filter((g) => !inside(g, [box]));
      }
    }
    clearRect.call(this, x, y, w, h);
  };
  const fillText = proto.fillText;
  proto.fillText = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, maxWidth?: number) {
    const m = this.getTransform();
    if (watched(this)) {
      const at = { x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f };
      const drawn = { text: String(text), ...at, font: this.font, fill: String(this.fillStyle) };
      if (shows(drawn)) probe.texts.push(drawn);
    }
    if (maxWidth === undefined) fillText.call(this, text, x, y);
    else fillText.call(this, text, x, y, maxWidth);
  };
  const fill = proto.fill as (this: CanvasRenderingContext2D, ...args: unknown[]) => void;
  proto.fill = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
    if (watched(this) && this.shadowBlur > 0 && shows(lastArc)) {
      probe.glows.push({ color: String(this.shadowColor), blur: this.shadowBlur, x: lastArc.x, y: lastArc.y });
    }
    fill.apply(this, args);
  } as typeof proto.fill;
  const arc = proto.arc;
  proto.arc = function (this: CanvasRenderingContext2D, x: number, y: number, r: number, start: number, end: number, ccw?: boolean) {
    if (watched(this)) {
      const m = this.getTransform();
      lastArc = { x: m.a * x + m.c * y + m.e, y: m.b * x + m.d * y + m.f, r: r * Math.hypot(m.a, m.b) };
      if (shows(lastArc)) probe.arcs.push(lastArc);
    }
    arc.call(this, x, y, r, start, end, ccw);
  };
}
