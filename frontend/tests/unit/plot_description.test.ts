// The trajectory plot in words: centre, spacecraft figures at the drawn
// instant, other bodies drawn, and the edge of the data.

import { describe, expect, test } from 'vitest';
import { plotDescription, type PlotScene } from '../../src/plot_description';
import type { Mission } from '../../src/records';
import { missionRecord, sampleRecord } from '../support/records';

const at = (iso: string): number => Date.parse(iso);

// Two days of samples: 300,000 km from Earth at 1 km/s, then 400,000 km at 0.5 km/s.
const lunarSamples = [
  sampleRecord('2026-04-02T00:00:00Z', 300000, 0),
  sampleRecord('2026-04-03T00:00:00Z', 0, 400000, 0, { speed_km_s: 0.5 }),
];
// A flight about the Sun, 1.5 AU out.
const solarSamples = [
  sampleRecord('2026-01-01T00:00:00Z', 2.244e8, 0, 0, { speed_km_s: 24.1 }),
  sampleRecord('2026-06-01T00:00:00Z', 0, 2.244e8, 0, { speed_km_s: 24.1 }),
];
const probe: Mission = missionRecord({
  id: 'probe',
  name: 'Probe',
  mission_type: 'heliocentric',
  reference_frame: 'sun_centered',
});

const scene = (extra: Partial<PlotScene>): PlotScene => ({
  mission: missionRecord(),
  points: lunarSamples,
  atMs: at('2026-04-02T12:00:00Z'),
  scrubbed: false,
  emptyText: 'Loading trajectory data...',
  ...extra,
});

describe('plotDescription', () => {
  test.each<[string, Partial<PlotScene>, string]>([
    ['no selection', { mission: null }, 'No mission selected.'],
    ['a mission without samples says what the canvas says', { points: [] }, 'Artemis II: Loading trajectory data...'],
    [
      'a crewed lunar flight, live: Earth at the centre, the sample at or before now, the Moon drawn',
      {},
      'Trajectory of Artemis II around the Earth, now. The spacecraft is 300K km from the Earth at 1.00 km/s. ' +
        'The Moon and its orbit are also shown.',
    ],
    [
      'scrubbed: the chosen instant is named, and the figures are its sample\'s',
      { scrubbed: true, atMs: at('2026-04-03T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, at 2026-04-03 00:00:00 UTC. The spacecraft is 400K km from the Earth at 0.50 km/s. ' +
        'The Moon and its orbit are also shown.',
    ],
    [
      'live after the last sample: the data edge is named and the last sample described',
      { atMs: at('2026-04-05T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, now. The data ends 2026-04-03; at its last sample the spacecraft is 400K km from the Earth at 0.50 km/s. ' +
        'The Moon and its orbit are also shown.',
    ],
    [
      'live before the first sample: the first sample is described',
      { atMs: at('2026-04-01T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, now. The data begins 2026-04-02; at its first sample the spacecraft is 300K km from the Earth at 1.00 km/s. ' +
        'The Moon and its orbit are also shown.',
    ],
    [
      'a flight about the Sun: the Sun at the centre, no Moon',
      { mission: probe, points: solarSamples, atMs: at('2026-03-01T00:00:00Z') },
      'Trajectory of Probe around the Sun, now. The spacecraft is 224.40M km from the Sun at 24.10 km/s.',
    ],
  ])('%s', (_case, extra, text) => {
    expect(plotDescription(scene(extra))).toBe(text);
  });
});
