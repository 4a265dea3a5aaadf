// The trajectory plot's view: how far the user has zoomed and panned the
// scene, in device pixels. It holds the state and says when it changes; the
// plot's input turns wheel, drag and pinch into these changes, and the
// plot is drawn through the view it reads here.

import { zoomWithin, type View } from './scene';

/** Device pixels per CSS pixel, read afresh at every use (the window may move to another screen). */
export function pixelRatio(): number {
  return window.devicePixelRatio || 1;
}

export class PlotView {
  private zoom = 1;
  private panX = 0;
  private panY = 0;
  private minZoom = 0;
  private maxZoom = Infinity;
  private readonly changed: () => void;

  /** `changed` is called after every change, from the input handler that made it. */
  constructor(changed: () => void = () => {}) {
    this.changed = changed;
  }

  /** The view to draw with: scale the scene by zoom, then shift it by the pan. */
  current(): View {
    return { zoom: this.zoom, panX: this.panX, panY: this.panY };
  }

  /** Back to the whole scene: no zoom, no pan. */
  reset(): void {
    this.set({ zoom: 1, panX: 0, panY: 0 });
  }

  /**
   * How far the zoom may go for the scene on show; a zoom outside is
   * brought within at once.
   */
  setLimits(min: number, max: number): void {
    this.minZoom = min;
    this.maxZoom = max;
    if (this.zoom < min || this.zoom > max) this.set({ ...this.current(), zoom: Math.min(Math.max(this.zoom, min), max) });
  }

  /** The zoom's bounds for the scene on show. */
  limits(): { min: number; max: number } {
    return { min: this.minZoom, max: this.maxZoom };
  }

  /**
   * Scales by f about a canvas point (device pixels), which keeps its scene
   * point under it; at a bound the zoom stops there and nothing changes.
   */
  zoomAt(x: number, y: number, f: number): void {
    const view = this.current();
    const next = zoomWithin(view, x, y, f, this.limits());
    if (next !== view) this.set(next);
  }

  /** Moves the scene so that it is offset by (panX, panY) device pixels; the zoom stays. */
  panTo(panX: number, panY: number): void {
    this.panX = panX;
    this.panY = panY;
    this.changed();
  }

  private set(view: View): void {
    this.zoom = view.zoom;
    this.panX = view.panX;
    this.panY = view.panY;
    this.changed();
  }
}
