import { describe, expect, test } from 'vitest';
import { bodyPositions, frameChanged, frameDelayMs, repaintFor, type FrameKey, type Repaint } from '../../src/redraw_policy';
import { cislunarLayout, genericLayout, sampleTimes } from '../../src/scene';
import { missionRecord, sampleRecord } from '../support/records';

const key: FrameKey = {
  view: '1000x800@1:1,0,0',
  data: 'artemis-2:241:241',
  marker: [100, 200],
  moon: [300, 400],
  presentIndex: 12,
  overlay: 'Artemis II\nDistance: 0.38M km',
  stamp: 'live\n2026-04-02 12:00:00 UTC',
  glow: 1,
  bodies: [10, 20, 30, 40],
};

describe('frameChanged', () => {
  test('a frame differs when anything it shows moved visibly or changed', () => {
    const cases: Array<[string, Partial<FrameKey>, boolean]> = [
      ['nothing', {}, false],
      ['marker by a fifth of a pixel', { marker: [100.2, 200] }, false],
      ['marker by 0.24 px diagonally', { marker: [100.17, 200.17] }, false],
      ['marker by a quarter pixel', { marker: [100, 200.25] }, true],
      ['Moon by 0.2 px', { moon: [300, 399.8] }, false],
      ['Moon by one pixel', { moon: [301, 400] }, true],
      ['marker gone', { marker: null }, true],
      ['overlay text', { overlay: 'Artemis II\nDistance: 0.39M km' }, true],
      ['time stamp', { stamp: 'live\n2026-04-02 12:00:01 UTC' }, true],
      ['glow by a fiftieth', { glow: 0.98 }, false],
      ['glow beat', { glow: 0 }, true],
      ['flown path end', { presentIndex: 13 }, true],
      ['zoom or pan', { view: '1000x800@1:1.15,-10,0' }, true],
      ['backing size', { view: '1200x800@1:1,0,0' }, true],
      ['new series', { data: 'artemis-2:242:241' }, true],
    ];
    for (const [what, change, changed] of cases) {
      expect(frameChanged(key, { ...key, ...change }), what).toBe(changed);
    }
    expect(frameChanged(null, key)).toBe(true);
    const bare: FrameKey = { ...key, marker: null, moon: null };
    expect(frameChanged(bare, { ...bare })).toBe(false);
  });
});

describe('repaintFor', () => {
  test('what time alone changes repaints its own region; anything else the whole canvas', () => {
    const cases: Array<[string, Partial<FrameKey>, Repaint]> = [
      ['nothing', {}, []],
      ['the stamp', { stamp: 'live\n2026-04-02 12:00:01 UTC' }, ['stamp']],
      ['the figures and the stamp', { overlay: 'Artemis II\nDistance: 0.39M km', stamp: 'x' }, ['overlay', 'stamp']],
      ['the glow beat', { glow: 0 }, ['marker']],
      ['the marker by a pixel', { marker: [101, 200] }, ['marker']],
      ['the marker gone', { marker: null }, 'full'],
      ['the Moon by a pixel', { moon: [301, 400] }, 'full'],
      ['a planet by a fifth of a pixel', { bodies: [10.2, 20, 30, 40] }, []],
      ['a planet by a pixel', { bodies: [10, 20, 31, 40] }, 'full'],
      ['a planet more in view', { bodies: [10, 20, 30, 40, 50, 60] }, 'full'],
      ['the flown path', { presentIndex: 13, glow: 0 }, 'full'],
      ['the view', { view: '1000x800@1:1.15,-10,0' }, 'full'],
      ['new data', { data: 'artemis-2:242:241' }, 'full'],
    ];
    for (const [what, change, repaint] of cases) {
      expect(repaintFor(key, { ...key, ...change }), what).toEqual(repaint);
    }
    expect(repaintFor(null, key)).toBe('full');
    // Without a marker its glow is no reason to draw.
    const bare: FrameKey = { ...key, marker: null, moon: null };
    expect(repaintFor(bare, { ...bare, glow: 0 })).toEqual([]);
  });
});

describe('frameDelayMs', () => {
  test('keeps frames at least 100 ms apart', () => {
    expect(frameDelayMs(null, 5000)).toBe(0);
    expect(frameDelayMs(5000, 5000)).toBe(100);
    expect(frameDelayMs(5000, 5060)).toBe(40);
    expect(frameDelayMs(5000, 5100)).toBe(0);
    expect(frameDelayMs(5000, 9000)).toBe(0);
  });
});

describe('bodyPositions', () => {
  const t0 = Date.UTC(2026, 3, 2, 0, 0, 0);
  const iso = (ms: number): string => new Date(ms).toISOString();
  const W = 1000;
  const H = 800;

  test('a crewed lunar flight: the marker interpolates, the Moon follows its samples', () => {
    const points = [sampleRecord(iso(t0), 100000, 0), sampleRecord(iso(t0 + 3600_000), 200000, 0)];
    const moon = [sampleRecord(iso(t0), 384400, 0), sampleRecord(iso(t0 + 3600_000), 384400, 1000)];
    const layout = cislunarLayout(points, W, H);
    const at = bodyPositions(missionRecord(), points, sampleTimes(points), moon, sampleTimes(moon), W, H, t0 + 1800_000);
    expect(at.marker![0]).toBeCloseTo(layout.originX + 150000 * layout.pxPerKm, 9);
    expect(at.marker![1]).toBeCloseTo(layout.originY, 9);
    expect(at.moon![0]).toBeCloseTo(layout.originX + 384400 * layout.pxPerKm, 9);
    // Half of 1000 km of y, projected onto the ecliptic plane.
    expect(at.moon![1]).toBeCloseTo(layout.originY - 500 * 0.9174820620691818 * layout.pxPerKm, 9);
    expect(at.overlayIndex).toBe(0);
    expect(at.presentIndex).toBe(0);
  });

  test('a generic view puts the marker on the present sample and has no Moon', () => {
    const points = [sampleRecord(iso(t0), 1e8, 0), sampleRecord(iso(t0 + 86400_000), 1.2e8, 5e7), sampleRecord(iso(t0 + 2 * 86400_000), 1.3e8, 9e7)];
    const mission = missionRecord({ id: 'lucy', mission_type: 'flyby', reference_frame: 'sun_centered' });
    const layout = genericLayout(points, W, H)!;
    const at = bodyPositions(mission, points, sampleTimes(points), [], [], W, H, t0 + 1.5 * 86400_000);
    expect(at.marker).toEqual([layout.originX + 1.2e8 * layout.pxPerKm, layout.originY - 5e7 * layout.pxPerKm]);
    expect(at.moon).toBeNull();
    expect(at.overlayIndex).toBe(1);
    expect(at.presentIndex).toBe(1);
  });

  test('every sample on the centre: nothing is drawn', () => {
    const points = [sampleRecord(iso(t0), 0, 0, 5), sampleRecord(iso(t0 + 1000), 0, 0, 9)];
    const mission = missionRecord({ id: 'x', mission_type: 'lagrange' });
    const at = bodyPositions(mission, points, sampleTimes(points), [], [], W, H, t0);
    expect(at).toEqual({ marker: null, moon: null, overlayIndex: -1, presentIndex: 0 });
  });
});
