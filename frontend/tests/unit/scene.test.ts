import { describe, expect, test } from 'vitest';
import type { Mission } from '../../src/records';
import {
  AU_KM,
  auCircleRadius,
  cislunarLayout,
  generateStars,
  genericLayout,
  interpolatePosition,
  moonMeanAngleRad,
  overlayFiguresAbove,
  overlayTexts,
  presentIndex,
  projectEcliptic,
  sampleTimes,
  nearCanvas,
  planeToScene,
  planeToScreen,
  sampleToScreen,
  sceneToScreen,
  screenPxPerKm,
  screenToPlane,
  wheelZoomFactor,
  zoomAbout,
  zoomWithin,
  type Layout,
  type View,
} from '../../src/scene';
import { sampleRecord } from '../support/records';
import { edgeArrow, scaleBar, zoomLimits } from '../../src/scene';

describe('generateStars', () => {
  // The minimal standard generator, computed independently in exact integers.
  function parkMiller(count: number): number[] {
    let seed = 42n;
    const out: number[] = [];
    for (let i = 0; i < count; i++) {
      seed = (seed * 16807n) % 2147483647n;
      out.push(Number(seed) / 2147483647);
    }
    return out;
  }

  test('draws 300 stars from the seeded sequence, x, y, r, a in turn', () => {
    const stars = generateStars(1920, 1080);
    const draws = parkMiller(1200);
    expect(stars).toHaveLength(300);
    for (const i of [0, 1, 150, 299]) {
      expect(stars[i]).toEqual({
        x: draws[4 * i]! * 1920,
        y: draws[4 * i + 1]! * 1080,
        r: draws[4 * i + 2]! * 1.2 + 0.2,
        a: draws[4 * i + 3]! * 0.5 + 0.1,
      });
    }
  });

  test('gives the same sky for the same size, and stays within its bounds', () => {
    expect(generateStars(800, 600)).toEqual(generateStars(800, 600));
    for (const s of generateStars(800, 600)) {
      expect(s.x).toBeGreaterThanOrEqual(0);
      expect(s.x).toBeLessThan(800);
      expect(s.y).toBeLessThan(600);
      expect(s.r).toBeGreaterThanOrEqual(0.2);
      expect(s.r).toBeLessThan(1.4);
      expect(s.a).toBeGreaterThanOrEqual(0.1);
      expect(s.a).toBeLessThan(0.6);
    }
  });
});

describe('present index and interpolation', () => {
  const points = [
    sampleRecord('2026-04-02T00:00:00Z', 0, 0, 0),
    sampleRecord('2026-04-02T01:00:00Z', 100, 200, 300),
    sampleRecord('2026-04-02T02:00:00Z', 300, 0, -300),
  ];
  const times = sampleTimes(points);
  const t = (iso: string): number => Date.parse(iso);

  test.each([
    ['before the first sample', '2026-04-01T23:00:00Z', 0],
    ['on the first sample', '2026-04-02T00:00:00Z', 0],
    ['between samples', '2026-04-02T01:30:00Z', 1],
    ['on the last sample', '2026-04-02T02:00:00Z', 2],
    ['after the last sample', '2026-04-03T00:00:00Z', 2],
  ])('%s', (_name, now, index) => {
    expect(presentIndex(times, t(now))).toBe(index);
  });

  test('scans the whole list, in any order', () => {
    expect(presentIndex([0, 10, 5, 20], 7)).toBe(2);
    expect(presentIndex([], 7)).toBe(0);
  });

  test.each([
    ['before the first sample: the first', '2026-04-01T23:00:00Z', { x: 0, y: 0, z: 0, index: 0 }],
    ['a quarter of the way', '2026-04-02T00:15:00Z', { x: 25, y: 50, z: 75, index: 0 }],
    ['exactly on a sample', '2026-04-02T01:00:00Z', { x: 100, y: 200, z: 300, index: 1 }],
    ['half way in the second interval', '2026-04-02T01:30:00Z', { x: 200, y: 100, z: 0, index: 1 }],
    ['after the last sample: the last', '2026-04-05T00:00:00Z', { x: 300, y: 0, z: -300, index: 2 }],
  ])('%s', (_name, now, expected) => {
    expect(interpolatePosition(points, times, t(now))).toEqual(expected);
  });

  test('a single sample is its own position', () => {
    const one = [points[1]!];
    expect(interpolatePosition(one, sampleTimes(one), 0)).toEqual({ x: 100, y: 200, z: 300, index: 0 });
  });
});

describe('projection and scale', () => {
  test('rotates by the obliquity of the ecliptic and drops the third axis', () => {
    const eps = (23.4392911 * Math.PI) / 180;
    const [X, Y] = projectEcliptic(5, Math.cos(eps) * 1000, Math.sin(eps) * 1000);
    expect(X).toBe(5);
    expect(Y).toBeCloseTo(1000, 4);
    // The ecliptic pole (in equatorial terms) projects onto the plane's origin.
    expect(projectEcliptic(0, -Math.sin(eps), Math.cos(eps))[1]).toBeCloseTo(0, 6);
  });

  test('the cislunar view always fits 420,000 km', () => {
    const near = [sampleRecord('2026-04-02T00:00:00Z', 1000, 2000, 0)];
    expect(cislunarLayout(near, 1000, 800)).toEqual({ originX: 350, originY: 400, pxPerKm: (800 * 0.3825) / 420000 });
    const far = [sampleRecord('2026-04-02T00:00:00Z', 1e6, 0, 0)];
    expect(cislunarLayout(far, 1000, 800).pxPerKm).toBeCloseTo((800 * 0.3825) / 1e6, 15);
  });

  test('the generic view scales x and y as stored and ignores z', () => {
    const points = [sampleRecord('2026-04-02T00:00:00Z', 3, 4, 1e9)];
    expect(genericLayout(points, 1000, 500)).toEqual({ originX: 450, originY: 250, pxPerKm: (500 * 0.38) / 5 });
    expect(genericLayout([sampleRecord('2026-04-02T00:00:00Z', 0, 0, 7)], 1000, 500)).toBeNull();
  });

  test('draws the 1 AU circle only between 20 px and 0.9 of the short side', () => {
    expect(auCircleRadius(19.99 / AU_KM, 1000, 500)).toBeNull();
    expect(auCircleRadius(21 / AU_KM, 1000, 500)).toBeCloseTo(21, 9);
    expect(auCircleRadius(449 / AU_KM, 1000, 500)).toBeCloseTo(449, 9);
    expect(auCircleRadius(450.01 / AU_KM, 1000, 500)).toBeNull();
  });

  test('places the Moon by mean motion from its J2000 longitude', () => {
    const j2000 = Date.UTC(2000, 0, 1, 12);
    const deg = (rad: number): number => (rad * 180) / Math.PI;
    expect(deg(moonMeanAngleRad(j2000))).toBeCloseTo(218.3165, 9);
    expect(deg(moonMeanAngleRad(j2000 + 27.321661 * 86400000))).toBeCloseTo(218.3165 + 360, 9);
    expect(deg(moonMeanAngleRad(j2000 + 27.321661 * 86400000 / 4))).toBeCloseTo(218.3165 + 90, 9);
  });
});

describe('view changes', () => {
  test('zooming keeps the scene point under the pointer in place', () => {
    const view = { zoom: 2, panX: 30, panY: -40 };
    const next = zoomAbout(view, 500, 300, 1.15);
    const before = [(500 - view.panX) / view.zoom, (300 - view.panY) / view.zoom];
    const after = [(500 - next.panX) / next.zoom, (300 - next.panY) / next.zoom];
    expect(after[0]).toBeCloseTo(before[0]!, 9);
    expect(after[1]).toBeCloseTo(before[1]!, 9);
    expect(next.zoom).toBeCloseTo(2.3, 12);
  });

  test('the wheel zooms in only when turned away from the user', () => {
    expect(wheelZoomFactor(-3)).toBe(1.15);
    expect(wheelZoomFactor(3)).toBe(1 / 1.15);
    expect(wheelZoomFactor(0)).toBe(1 / 1.15);
  });
});

describe('the plane on the canvas', () => {
  const layout: Layout = { originX: 450, originY: 400, pxPerKm: 0.0021 };
  const views: Array<[string, View]> = [
    ['whole scene', { zoom: 1, panX: 0, panY: 0 }],
    ['zoomed in and panned', { zoom: 7.5, panX: -3120.5, panY: 884 }],
    ['zoomed out', { zoom: 0.3, panX: 310, panY: -42.25 }],
  ];
  const points: Array<[number, number]> = [
    [0, 0],
    [384400, -12000],
    [-1.5e6, 2.2e6],
  ];

  test('a canvas point and the plane point under it map onto each other', () => {
    for (const [name, view] of views) {
      for (const [x, y] of points) {
        const [sx, sy] = planeToScreen(layout, view)(x, y);
        const [bx, by] = screenToPlane(layout, view, sx, sy);
        expect(bx, name).toBeCloseTo(x, 3);
        expect(by, name).toBeCloseTo(y, 3);
        // The same point through the two steps lands on the very same pixel.
        const [px, py] = planeToScene(layout, x, y);
        expect(sceneToScreen(view, px, py), name).toEqual([sx, sy]);
      }
    }
    // Up on the plane is up on the canvas; the origin is where the layout puts the centre body.
    const [, up] = planeToScreen(layout, views[0]![1])(0, 1000);
    expect(up).toBeLessThan(400);
    expect(planeToScreen(layout, views[0]![1])(0, 0)).toEqual([450, 400]);
    expect(screenPxPerKm(layout, views[1]![1])).toBeCloseTo(0.01575, 12);
  });

  test('samples: the cislunar view projects onto the ecliptic, the others ignore z', () => {
    const view = views[1]![1];
    const [ex, ey] = sampleToScreen(layout, view, true)(1000, 2000, 3000);
    const [X, Y] = projectEcliptic(1000, 2000, 3000);
    expect([ex, ey]).toEqual(planeToScreen(layout, view)(X, Y));
    expect(sampleToScreen(layout, view, false)(1000, 2000, 3000)).toEqual(planeToScreen(layout, view)(1000, 2000));
  });

  test('zooming about a canvas point keeps the plane point under it, and stops at the limits', () => {
    const limits = { min: 0.5, max: 8 };
    const cases: Array<[string, View, number, number]> = [
      // name, view, factor, zoom after
      ['in, within the limits', { zoom: 2, panX: 30, panY: -40 }, 1.15, 2.3],
      ['out, within the limits', { zoom: 2, panX: 30, panY: -40 }, 1 / 1.15, 2 / 1.15],
      ['in past the limit', { zoom: 7.5, panX: -3120.5, panY: 884 }, 1.15, 8],
      ['out past the limit', { zoom: 0.55, panX: 310, panY: -42.25 }, 1 / 1.15, 0.5],
    ];
    for (const [name, view, f, zoom] of cases) {
      const under = screenToPlane(layout, view, 640, 360);
      const next = zoomWithin(view, 640, 360, f, limits);
      expect(next.zoom, name).toBeCloseTo(zoom, 12);
      const after = screenToPlane(layout, next, 640, 360);
      expect(after[0], name).toBeCloseTo(under[0], 3);
      expect(after[1], name).toBeCloseTo(under[1], 3);
    }
    // At a limit already, the view is the one given.
    const atMax = { zoom: 8, panX: 1, panY: 2 };
    expect(zoomWithin(atMax, 640, 360, 1.15, limits)).toBe(atMax);
  });

  test('at the whole scene every sample lies on the canvas, and only points near it count as near', () => {
    const samples = [
      sampleRecord('2026-04-01T00:00:00Z', 7000, 0, 0),
      sampleRecord('2026-04-02T00:00:00Z', 250000, 180000, 90000),
      sampleRecord('2026-04-03T00:00:00Z', -390000, -60000, -30000),
    ];
    const whole = { zoom: 1, panX: 0, panY: 0 };
    for (const [name, fitted, ecliptic] of [
      ['generic', genericLayout(samples, 1200, 800)!, false],
      ['cislunar', cislunarLayout(samples, 1200, 800), true],
    ] as const) {
      const toScreen = sampleToScreen(fitted, whole, ecliptic);
      for (const p of samples) {
        const [x, y] = toScreen(p.x, p.y, p.z);
        expect(nearCanvas(x, y, 1200, 800, 0), `${name} ${p.timestamp}`).toBe(true);
      }
    }
    const near: Array<[number, number, boolean]> = [
      [600, 400, true],
      [-119, 400, true],
      [-121, 400, false],
      [600, 919, true],
      [600, 921, false],
      [1320, -120, false],
    ];
    for (const [x, y, expected] of near) expect(nearCanvas(x, y, 1200, 800, 120), `${x},${y}`).toBe(expected);
  });
});

describe('overlayTexts', () => {
  const now = Date.parse('2026-04-03T12:00:00Z');
  const mission = {
    name: 'Artemis II',
    status: 'active',
    launch_date: '2026-04-01T22:35:12Z',
  } as Mission;
  const point = sampleRecord('2026-04-02T11:59:59.816Z', 3e5, 4e5, 0, { speed_km_s: 1.005, acceleration_km_s2: -0.0000021 });

  test('describes the current sample', () => {
    expect(overlayTexts(mission, point, now)).toEqual({
      title: 'Artemis II',
      lines: ['Distance: 500K km', 'Speed: 1.00 km/s', 'Accel: -0.0021 m/s²', 'MET: T+1d 13:24:48'],
      stamp: '2026-04-02 11:59:59 UTC',
    });
  });

  test('writes a plus sign for zero or more and two decimals for any speed', () => {
    const texts = overlayTexts(mission, { ...point, speed_km_s: 163.456, acceleration_km_s2: 0 }, now);
    expect(texts.lines.slice(1, 3)).toEqual(['Speed: 163.46 km/s', 'Accel: +0.0000 m/s²']);
  });

  test.each([
    ['no acceleration line for a null acceleration', { acceleration_km_s2: null }, {}, 'Accel'],
    ['no clock for a mission that is not active', {}, { status: 'cruise' }, 'MET'],
    ['no clock before launch', {}, { launch_date: '2026-04-05T00:00:00Z' }, 'MET'],
    ['no clock at the launch instant', {}, { launch_date: '2026-04-03T12:00:00Z' }, 'MET'],
  ])('%s', (_name, pointChange, missionChange, absent) => {
    const texts = overlayTexts({ ...mission, ...missionChange }, { ...point, ...pointChange }, now);
    expect(texts.lines.some((l) => l.startsWith(absent))).toBe(false);
  });

  test('appends further lines and shows a chosen instant in the stamp, the clock running to it', () => {
    const scrubbed = Date.parse('2026-04-02T06:30:45.5Z');
    const texts = overlayTexts(mission, point, scrubbed, { lines: ['Signal delay 1.28s'], stampMs: scrubbed });
    expect(texts.lines.slice(3)).toEqual(['MET: T+07:55:33', 'Signal delay 1.28s']);
    expect(texts.stamp).toBe('2026-04-02 06:30:45 UTC');
    expect(overlayTexts(mission, point, now, { stampMs: null }).stamp).toBe('2026-04-02 11:59:59 UTC');
  });

  test.each([
    ['after the last sample', 'data ends 2026-04-02', Date.parse('2026-12-14T17:30:00Z'), 'Last'],
    ['before the first sample', 'data begins 2026-04-02', Date.parse('2026-04-01T00:00:00Z'), 'First'],
  ])('%s names the edge and marks the figures as that sample\'s, without a clock', (_name, edge, drawnMs, which) => {
    const texts = overlayTexts(mission, point, drawnMs, { edge, stampMs: drawnMs, missionClock: false });
    expect(texts.edge).toBe(edge);
    expect(texts.lines).toEqual([`${which} distance: 500K km`, `${which} speed: 1.00 km/s`]);
    expect(texts.stamp).toBe(`${new Date(drawnMs).toISOString().slice(0, 19).replace('T', ' ')} UTC`);
  });

  test('measures distance in three dimensions with two decimals for millions', () => {
    const far = sampleRecord('2026-04-02T00:00:00Z', 1e8, 2e8, 2e8);
    expect(overlayTexts(mission, far, now).lines[0]).toBe('Distance: 300.00M km (2.01 AU)');
  });
});

describe('scale bar, zoom bounds and the edge arrow', () => {
  const AU = 149597870;
  test.each<[string, number, number, number, string]>([
    // name, device px per km, room in px, expected length in px, text
    ['a lunar view: 100,000 km', 300 / 420000, 110, (100000 * 300) / 420000, '100,000 km'],
    ['ten thousand km', 0.01, 110, 100, '10,000 km'],
    ['an inner-planet view: 1 AU', 300 / (3.4 * AU), 110, 300 / 3.4, '1 AU'],
    ['Voyager at zoom 1: 50 AU', 300 / (160 * AU), 110, (50 * 300) / 160, '50 AU'],
    ['between: 0.2 AU', 100 / (0.3 * AU), 100, (0.2 * 100) / 0.3, '0.2 AU'],
  ])('%s', (_name, pxPerKm, room, lengthPx, text) => {
    const bar = scaleBar(pxPerKm, room)!;
    expect(bar.text).toBe(text);
    expect(bar.lengthPx).toBeCloseTo(lengthPx, 6);
    expect(bar.lengthPx).toBeLessThanOrEqual(room);
    // The longest round length: the next one up would not fit.
    expect(bar.lengthPx * 2).toBeGreaterThan(room);
  });

  test('zoom bounds: out past the whole scene, in to a few steps of the spacecraft, zoom 1 always within', () => {
    // Daily samples 1.5 million km apart, 167 AU out, drawn 300 px from the centre on an 800 px side.
    const points = [0, 1, 2, 3].map((i) => sampleRecord(`2026-04-0${i + 1}T00:00:00Z`, 167 * AU + i * 1.5e6, 0, 0));
    const pxPerKm = 300 / (167 * AU);
    const limits = zoomLimits(points, pxPerKm, 167 * AU, 800);
    expect(limits.min).toBeCloseTo(Math.min(0.5, (0.2 * 800) / 300), 9);
    // At the closest, four steps (6 million km) span the 800 px side.
    expect(limits.max).toBeCloseTo(800 / (6e6 * pxPerKm), 3);
    // A whole flight reaching farther lets the view out farther.
    expect(zoomLimits(points, pxPerKm, 4 * 167 * AU, 800).min).toBeCloseTo((0.2 * 800) / 1200, 9);
    // A spacecraft that does not move still allows a fourfold zoom.
    const still = [sampleRecord('2026-04-01T00:00:00Z', 1e6, 0, 0), sampleRecord('2026-04-02T00:00:00Z', 1e6, 0, 0)];
    expect(zoomLimits(still, 1e-4, 1e6, 800).max).toBeGreaterThanOrEqual(4);
  });

  test.each<[string, number, number, { x: number; y: number; angle: number } | null]>([
    ['on screen: none', 500, 300, null],
    ['far right: on the right edge, pointing right', 5000, 300, { x: 984, y: 300, angle: 0 }],
    ['above: on the top edge, pointing up', 500, -2000, { x: 500, y: 16, angle: -Math.PI / 2 }],
    ['down-left beyond the corner: on the bottom edge', -400, 1900, { x: 500 - 900 * (284 / 1600), y: 584, angle: Math.atan2(1600, -900) }],
  ])('edge arrow %s', (_name, x, y, expected) => {
    const arrow = edgeArrow(x, y, 1000, 600, 16);
    if (expected === null) {
      expect(arrow).toBeNull();
      return;
    }
    expect(arrow!.x).toBeCloseTo(expected.x, 6);
    expect(arrow!.y).toBeCloseTo(expected.y, 6);
    expect(arrow!.angle).toBeCloseTo(expected.angle, 9);
  });
});

describe('overlayFiguresAbove', () => {
  // The first figure's line ends 53.6 px down; the body's disc and 6 px of glow start at half the height less their reach.
  test.each([
    ['a plot with no room under the name', 120, 10, 0],
    ['a hair short of the first figure', 139, 10, 0],
    ['exactly the first figure', 139.2, 10, 1],
    ['the Sun is smaller: the first figure fits sooner', 135.2, 8, 1],
    ['one line more every 36 px of height', 175.2, 10, 2],
    ['a phone\'s plot', 225, 10, 3],
    ['a desktop plot has room for every figure', 800, 10, 19],
  ])('%s', (_name, height, radius, figures) => {
    expect(overlayFiguresAbove(height, radius)).toBe(figures);
  });
});
