import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Box, DrawnLine, PlotFrame, RegionBoxes } from '../../src/plot_frame';
import type { Mission, TrajectoryPoint } from '../../src/records';
import {
  bodyPositions,
  frameChanged,
  frameDelayMs,
  frameKey,
  repaintClips,
  repaintFor,
  type FrameKey,
  type Region,
  type Repaint,
} from '../../src/redraw_policy';
import { cislunarLayout, genericLayout, interpolatePosition, sampleTimes, sampleToScreen, type View } from '../../src/scene';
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

describe('frameKey', () => {
  const t0 = Date.UTC(2026, 3, 2, 0, 0, 0);
  const iso = (ms: number): string => new Date(ms).toISOString();
  const W = 1000;
  const H = 800;
  const zoomed: View = { zoom: 3.5, panX: -1200.25, panY: -640 };

  beforeEach(() => {
    vi.stubGlobal('window', { devicePixelRatio: 1 });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function frameOf(mission: Mission, points: TrajectoryPoint[], atMs: number, extra: Partial<PlotFrame> = {}): PlotFrame {
    return {
      data: { mission, points, pointTimes: sampleTimes(points), moonPoints: [], moonTimes: [], flightPoints: [] },
      view: zoomed,
      width: W,
      height: H,
      atMs,
      scrubbed: false,
      glow: 0.6,
      coveredRightPx: 0,
      stampShown: true,
      emptyText: '',
      dsnContacts: () => [],
      ...extra,
    };
  }
  const described: TrajectoryPoint[] = [];
  const overlayOf = (mission: Mission, shown: TrajectoryPoint) => {
    described.push(shown);
    return { title: mission.name, lines: [`Distance: ${shown.x}`], stamp: '2026-04-02 00:30:00 UTC' };
  };

  test('watches the marker on screen where the plot draws it, through the view', () => {
    const lunar = [sampleRecord(iso(t0), 100000, 0, 20000), sampleRecord(iso(t0 + 3600_000), 200000, 50000, 40000)];
    const solar = [sampleRecord(iso(t0), 1e8, 0), sampleRecord(iso(t0 + 86400_000), 1.2e8, 5e7), sampleRecord(iso(t0 + 2 * 86400_000), 1.3e8, 9e7)];
    const flyby = missionRecord({ id: 'lucy', name: 'Lucy', mission_type: 'flyby', destination: '', reference_frame: 'sun_centered' });
    const cases: Array<[string, PlotFrame, [number, number], TrajectoryPoint]> = [
      [
        'crewed lunar, between two samples',
        frameOf(missionRecord(), lunar, t0 + 1800_000),
        (() => {
          const p = interpolatePosition(lunar, sampleTimes(lunar), t0 + 1800_000);
          return sampleToScreen(cislunarLayout(lunar, W, H), zoomed, true)(p.x, p.y, p.z);
        })(),
        lunar[0]!,
      ],
      [
        'about the Sun, on the present sample',
        frameOf(flyby, solar, t0 + 1.5 * 86400_000),
        sampleToScreen(genericLayout(solar, W, H)!, zoomed, false)(1.2e8, 5e7, 0),
        solar[1]!,
      ],
    ];
    for (const [what, frame, marker, shown] of cases) {
      described.length = 0;
      const { key, texts } = frameKey(frame, overlayOf);
      expect(key.marker, what).toEqual(marker);
      expect(described, what).toEqual([shown]);
      expect(texts?.lines, what).toEqual([`Distance: ${shown.x}`]);
      expect(key.overlay, what).toBe(`${frame.data.mission!.name}\n\nDistance: ${shown.x}`);
      expect(key.view, what).toBe('1000x800@1:3.5,-1200.25,-640');
      expect(key.glow, what).toBe(0.6);
    }
  });

  test('the stamp counts with its reason, and not at all when the canvas does not show it', () => {
    const points = [sampleRecord(iso(t0), 100000, 0), sampleRecord(iso(t0 + 3600_000), 200000, 0)];
    const cases: Array<[string, Partial<PlotFrame>, string]> = [
      ['live', {}, 'live\n2026-04-02 00:30:00 UTC'],
      ['scrubbed', { scrubbed: true }, 'scrubbed\n2026-04-02 00:30:00 UTC'],
      ['beside a time bar', { stampShown: false }, ''],
    ];
    for (const [what, extra, stamp] of cases) {
      expect(frameKey(frameOf(missionRecord(), points, t0 + 1800_000, extra), overlayOf).key.stamp, what).toBe(stamp);
    }
  });

  test('a plot without samples is keyed by its text alone, with no overlay and no glow', () => {
    const { key, texts } = frameKey(frameOf(missionRecord(), [], t0, { emptyText: 'Waiting for Horizons' }), overlayOf);
    expect(texts).toBeNull();
    expect(key).toMatchObject({ data: 'artemis-2:0:0\nWaiting for Horizons', marker: null, moon: null, overlay: '', stamp: '', glow: 0 });
  });
});

describe('repaintClips', () => {
  const box = (x0: number, y0: number, x1: number, y1: number): Box => ({ x0, y0, x1, y1 });
  const line = (text: string, b: Box): DrawnLine => ({ text, box: b });
  const drawn: RegionBoxes = {
    overlay: [line('Artemis II', box(17, 10, 120, 33)), line('MET: T+01:02:03', box(17, 40, 160.5, 55)), line('Speed', box(17, 58, 90, 73))],
    stamp: box(800, 770, 985, 788),
    marker: box(400, 300, 450, 350),
  };

  test('repaints the box each region held and holds now; of the overlay only the lines that changed', () => {
    const cases: Array<[string, readonly Region[], Partial<RegionBoxes>, Box[]]> = [
      ['nothing asked', [], {}, []],
      [
        'a ticking line',
        ['overlay'],
        { overlay: [drawn.overlay[0]!, line('MET: T+01:02:04', box(17, 40, 162.25, 55)), drawn.overlay[2]!] },
        [box(17, 40, 163, 55)],
      ],
      [
        'a line more: the whole block, old and new',
        ['overlay'],
        { overlay: [...drawn.overlay, line('Delay', box(17, 76, 200, 91))] },
        [box(17, 10, 200, 91)],
      ],
      ['the marker moved', ['marker'], { marker: box(402.5, 301, 452.5, 351) }, [box(400, 300, 453, 351)]],
      ['the marker went off screen', ['marker'], { marker: null }, [box(400, 300, 450, 350)]],
      ['the stamp and the marker in turn', ['stamp', 'marker'], {}, [drawn.stamp!, drawn.marker!]],
    ];
    for (const [what, regions, change, clips] of cases) {
      expect(repaintClips(regions, drawn, { ...drawn, ...change }), what).toEqual(clips);
    }
  });
});
