// How much the page may move, by how the window renders it. Every frame that
// reaches the screen costs the same fixed price in a web view without
// compositing (software rendering), whatever changed in it; there the page
// keeps its periodic changes to one shared frame a second and steps its
// pulses with that frame. Composited (a GPU), the pulses stay smooth. When
// the system asks for reduced motion nothing pulses at all.

/** How the host renders the page; null where no host says (an ordinary browser). */
export type Rendering = 'gpu' | 'software';

/**
 * - `smooth`: the badge and the marker pulse continuously;
 * - `stepped`: both beat in two phases, flipped by the shared once-a-second frame;
 * - `still`: nothing pulses.
 */
export type Motion = 'smooth' | 'stepped' | 'still';

/** The one period of the page's clocks, countdowns and stepped pulses. */
export const FRAME_PERIOD_MS = 1000;

/** The host's word for its rendering, or null for anything else. */
export function parseRendering(value: unknown): Rendering | null {
  return value === 'gpu' || value === 'software' ? value : null;
}

/** The motion for a rendering mode and the system's reduced-motion wish. A browser without a host composites. */
export function motionFor(rendering: Rendering | null, reducedMotion: boolean): Motion {
  if (reducedMotion) return 'still';
  return rendering === 'software' ? 'stepped' : 'smooth';
}

/** Which half of the two-phase beat an instant falls in: 0 on even seconds (bright), 1 on odd ones (dim). */
export function beatPhase(nowMs: number): 0 | 1 {
  return Math.floor(nowMs / FRAME_PERIOD_MS) % 2 === 0 ? 0 : 1;
}

/**
 * The marker's glow, 0 to 1. Smooth: one sine cycle every 2 pi x 500 ms.
 * Stepped: full on the bright half of the beat, none on the dim half, in
 * time with the badge. Still: full, as the badge rests at full opacity.
 */
export function markerPulse(motion: Motion, nowMs: number): number {
  switch (motion) {
    case 'smooth':
      return 0.5 + 0.5 * Math.sin(nowMs / 500);
    case 'stepped':
      return beatPhase(nowMs) === 0 ? 1 : 0;
    case 'still':
      return 1;
  }
}

/** Milliseconds from `nowMs` to the next whole second of the clock, never 0: the shared frame's next turn. */
export function msToNextFrame(nowMs: number): number {
  const rest = FRAME_PERIOD_MS - (((nowMs % FRAME_PERIOD_MS) + FRAME_PERIOD_MS) % FRAME_PERIOD_MS);
  return rest === 0 ? FRAME_PERIOD_MS : rest;
}
