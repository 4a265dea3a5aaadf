import { describe, expect, test } from 'vitest';
import { beatPhase, markerPulse, motionFor, msToNextFrame, parseRendering, type Motion } from '../../src/motion';

describe('motionFor', () => {
  test('software steps, a GPU or a plain browser is smooth, reduced motion is still whatever the rendering', () => {
    const cases: Array<[unknown, boolean, Motion]> = [
      ['software', false, 'stepped'],
      ['gpu', false, 'smooth'],
      [undefined, false, 'smooth'],
      ['vulkan', false, 'smooth'],
      ['software', true, 'still'],
      ['gpu', true, 'still'],
      [undefined, true, 'still'],
    ];
    for (const [rendering, reduced, motion] of cases) {
      expect(motionFor(parseRendering(rendering), reduced), `${String(rendering)} reduced=${reduced}`).toBe(motion);
    }
  });
});

describe('markerPulse', () => {
  const t = Date.UTC(2026, 3, 2, 12, 0, 0);
  test('smooth: a sine between 0 and 1, one cycle every 2 pi x 500 ms', () => {
    expect(markerPulse('smooth', 0)).toBe(0.5);
    expect(markerPulse('smooth', 250 * Math.PI)).toBeCloseTo(1, 12);
    expect(markerPulse('smooth', 750 * Math.PI)).toBeCloseTo(0, 12);
  });

  test('stepped: full on even seconds, none on odd ones, the same all through a second', () => {
    const at = (ms: number): number => markerPulse('stepped', t + ms);
    expect([at(0), at(999), at(1000), at(1999), at(2000)]).toEqual([1, 1, 0, 0, 1]);
    expect([beatPhase(t), beatPhase(t + 1000)]).toEqual([0, 1]);
  });

  test('still: always full', () => {
    expect([0, 500, 1000, 1500].map((ms) => markerPulse('still', t + ms))).toEqual([1, 1, 1, 1]);
  });
});

describe('msToNextFrame', () => {
  test('waits for the next whole second, a whole second when on one', () => {
    const t = Date.UTC(2026, 3, 2, 12, 0, 0);
    expect([t, t + 1, t + 400, t + 999].map(msToNextFrame)).toEqual([1000, 999, 600, 1]);
  });
});
