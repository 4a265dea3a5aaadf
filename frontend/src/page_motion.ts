// The page's motion in force, from the host's rendering and the system's
// reduced-motion wish, and what follows it: the root's `data-motion` (which
// the stylesheet reads to pulse the badge smoothly or not at all), the
// badge's stepped beat, and whoever asked to follow it (the plot's watch).

import { hostRendering, onRenderingChange } from './bridge';
import { beatPhase, motionFor, msToNextFrame, type Motion, type Rendering } from './motion';

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

let rendering: Rendering | null = null;
let reduced: MediaQueryList | null = null;
let following = false;
const followers: Array<(motion: Motion) => void> = [];

export function currentMotion(): Motion {
  return motionFor(rendering, reduced?.matches ?? false);
}

function applyMotion(): void {
  const motion = currentMotion();
  document.documentElement.dataset['motion'] = motion;
  if (motion !== 'stepped') document.querySelector('.live-badge')?.classList.remove('beat-dim');
  for (const follow of followers) follow(motion);
}

/**
 * Calls back with the motion in force when followMotion takes it (at once
 * when it has taken it already), and at every change after.
 */
export function onMotionChange(follow: (motion: Motion) => void): void {
  followers.push(follow);
  if (following) follow(currentMotion());
}

/** Takes the motion in force now and follows its changes for the page's life. */
export function followMotion(): void {
  following = true;
  rendering = hostRendering();
  reduced = window.matchMedia(REDUCED_MOTION_QUERY);
  reduced.addEventListener('change', applyMotion);
  onRenderingChange((next) => {
    rendering = next;
    applyMotion();
  });
  applyMotion();
}

/** Stepped, the badge is dim on the odd half of the beat; the stylesheet ignores the class otherwise. */
export function beatBadge(nowMs: number): void {
  if (currentMotion() !== 'stepped') return;
  document.querySelector('.live-badge')?.classList.toggle('beat-dim', beatPhase(nowMs) === 1);
}

/**
 * Calls `frame` at every whole second of the clock, for the page's life:
 * every periodic change of the page (clocks, countdowns, the beat) is made
 * in this one task, so that the web view paints them as one frame.
 */
export function everyFrame(frame: (nowMs: number) => void, now: () => number): void {
  const next = (): void => {
    window.setTimeout(() => {
      frame(now());
      next();
    }, msToNextFrame(now()));
  };
  next();
}
