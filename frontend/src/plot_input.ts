// Mouse and touch on the trajectory canvas: the wheel and a pinch zoom about
// the pointer, a drag with one button or one finger pans, a double-click or
// the Reset View button returns to the whole scene. Only the view changes;
// the plot's watch sees the new view and draws it.

import { pixelRatio, type PlotView } from './plot_view';
import { wheelZoomFactor } from './scene';

export function bindPlotInput(canvas: HTMLCanvasElement, view: PlotView): void {
  // A drag pans by the pointer's travel from where it started.
  let isDragging = false;
  let dragStartX = 0;
  let dragStartY = 0;
  let panStartX = 0;
  let panStartY = 0;
  // The last distance between two fingers; 0 while no pinch is under way.
  let lastPinchDist = 0;

  const pointerInCanvas = (clientX: number, clientY: number): [number, number] => {
    const rect = canvas.getBoundingClientRect();
    return [(clientX - rect.left) * pixelRatio(), (clientY - rect.top) * pixelRatio()];
  };
  const zoomAt = (clientX: number, clientY: number, f: number): void => {
    const [x, y] = pointerInCanvas(clientX, clientY);
    view.zoomAt(x, y, f);
  };
  const startDrag = (clientX: number, clientY: number): void => {
    const { panX, panY } = view.current();
    isDragging = true;
    dragStartX = clientX;
    dragStartY = clientY;
    panStartX = panX;
    panStartY = panY;
  };
  const dragTo = (clientX: number, clientY: number): void => {
    view.panTo(panStartX + (clientX - dragStartX) * pixelRatio(), panStartY + (clientY - dragStartY) * pixelRatio());
  };
  const endDrag = (): void => {
    if (!isDragging) return;
    isDragging = false;
    canvas.style.cursor = 'grab';
  };
  const touchDistance = (a: Touch, b: Touch): number => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
  // The canvas takes every touch itself: the page neither scrolls nor zooms under it.
  const onTouch = (type: 'touchstart' | 'touchmove' | 'touchend', handle: (touches: TouchList) => void): void => {
    canvas.addEventListener(
      type,
      (e) => {
        e.preventDefault();
        handle(e.touches);
      },
      { passive: false },
    );
  };

  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      zoomAt(e.clientX, e.clientY, wheelZoomFactor(e.deltaY));
    },
    { passive: false },
  );

  canvas.addEventListener('mousedown', (e) => {
    startDrag(e.clientX, e.clientY);
    canvas.style.cursor = 'grabbing';
  });
  window.addEventListener('mousemove', (e) => {
    if (!isDragging) return;
    // The release went elsewhere (outside the window, or to a menu): the
    // first move without a button held ends the drag instead of panning.
    if (e.buttons === 0) endDrag();
    else dragTo(e.clientX, e.clientY);
  });
  window.addEventListener('mouseup', endDrag);
  // The plot has no context menu: the right button drags it like the others
  // (where the menu comes with the press, as on Linux, it would end the drag
  // as soon as it began).
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // A menu elsewhere takes the button's release, and a window that loses
  // focus may never see its release at all.
  window.addEventListener('contextmenu', (e) => {
    if (e.target !== canvas) endDrag();
  });
  window.addEventListener('blur', endDrag);

  onTouch('touchstart', (touches) => {
    if (touches.length === 1) {
      startDrag(touches[0]!.clientX, touches[0]!.clientY);
    } else if (touches.length === 2) {
      isDragging = false;
      lastPinchDist = touchDistance(touches[0]!, touches[1]!);
    }
  });
  onTouch('touchmove', (touches) => {
    if (touches.length === 1 && isDragging) {
      dragTo(touches[0]!.clientX, touches[0]!.clientY);
    } else if (touches.length === 2) {
      const a = touches[0]!;
      const b = touches[1]!;
      const d = touchDistance(a, b);
      if (lastPinchDist > 0) zoomAt((a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2, d / lastPinchDist);
      lastPinchDist = d;
    }
  });
  onTouch('touchend', (touches) => {
    if (touches.length === 0) {
      isDragging = false;
      lastPinchDist = 0;
    } else if (touches.length === 1) {
      lastPinchDist = 0;
      startDrag(touches[0]!.clientX, touches[0]!.clientY);
    }
  });

  canvas.addEventListener('dblclick', () => view.reset());
  document.getElementById('reset-view')?.addEventListener('click', () => view.reset());
  canvas.style.cursor = 'grab';
}
