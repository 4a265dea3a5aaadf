// The trajectory plot in words: centre, spacecraft figures at the drawn
// instant, its distances from the Sun and the Earth, other bodies drawn with
// their distances from the centre, and the edge of the data.

import { describe, expect, test } from 'vitest';
import { loadEphemeris } from '../../src/planets';
import { plotDescription, type PlotScene } from '../../src/plot_description';
import type { Mission } from '../../src/records';
import { missionRecord, sampleRecord } from '../support/records';

// The page loads the ephemeris on its own after start-up; here, before any test.
await loadEphemeris();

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
  destination: 'Interplanetary space',
});
// Bound for Jupiter, 3 AU out on the x axis.
const clipper: Mission = missionRecord({
  id: 'europa-clipper',
  name: 'Europa Clipper',
  mission_type: 'planetary_orbit',
  reference_frame: 'sun_centered',
  destination: 'Jupiter (Europa orbit)',
});
const cruiseSamples = [
  sampleRecord('2026-03-01T00:00:00Z', 4.488e8, 0, 0, { speed_km_s: 15 }),
  sampleRecord('2026-04-01T00:00:00Z', 4.488e8, 1e7, 0, { speed_km_s: 15 }),
];
// The Sun-Earth L2 point, 1.5 million km beyond the Earth.
const observatory: Mission = missionRecord({
  id: 'jwst',
  name: 'JWST',
  mission_type: 'lagrange',
  reference_frame: 'earth_centered',
  destination: 'Sun-Earth L2',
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
        'It is 1.00 AU from the Sun. The Moon, 395K km from the Earth, and its orbit are also shown.',
    ],
    [
      'scrubbed: the chosen instant is named, and the figures are its sample\'s',
      { scrubbed: true, atMs: at('2026-04-03T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, at 2026-04-03 00:00:00 UTC. The spacecraft is 400K km from the Earth at 0.50 km/s. ' +
        'It is 1.00 AU from the Sun. The Moon, 397K km from the Earth, and its orbit are also shown.',
    ],
    [
      'live after the last sample: the data edge is named and the last sample described',
      { atMs: at('2026-04-05T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, now. The data ends 2026-04-03; at its last sample the spacecraft is 400K km from the Earth at 0.50 km/s. ' +
        'It is 1.00 AU from the Sun. The Moon, 402K km from the Earth, and its orbit are also shown.',
    ],
    [
      'live before the first sample: the first sample is described',
      { atMs: at('2026-04-01T00:00:00Z') },
      'Trajectory of Artemis II around the Earth, now. The data begins 2026-04-02; at its first sample the spacecraft is 300K km from the Earth at 1.00 km/s. ' +
        'It is 1.00 AU from the Sun. The Moon, 390K km from the Earth, and its orbit are also shown.',
    ],
    [
      'a flight about the Sun: the Sun at the centre, no Moon',
      { mission: probe, points: solarSamples, atMs: at('2026-03-01T00:00:00Z') },
      'Trajectory of Probe around the Sun, now. The spacecraft is 224.40M km (1.50 AU) from the Sun at 24.10 km/s. ' +
        'It is 289.30M km (1.93 AU) from the Earth. ' +
        'Also drawn, with their distances from the Sun: Mercury 0.33 AU, Venus 0.73 AU, Earth 0.99 AU, Mars 1.39 AU.',
    ],
    [
      'a flight to Jupiter: the destination is named, the planets inside its reach are drawn',
      { mission: clipper, points: cruiseSamples, atMs: at('2026-03-01T00:00:00Z') },
      'Trajectory of Europa Clipper around the Sun, now. The spacecraft is 448.80M km (3.00 AU) from the Sun at 15.00 km/s. ' +
        'It is 590.28M km (3.95 AU) from the Earth. ' +
        'Also drawn, with their distances from the Sun: Mercury 0.33 AU, Venus 0.73 AU, Earth 0.99 AU, Mars 1.39 AU, Jupiter (the destination) 5.23 AU.',
    ],
    [
      'an observatory at L2: about the Earth, with its distance from the Sun, the Moon and the way to the Sun',
      { mission: observatory, points: [sampleRecord('2026-03-01T00:00:00Z', 0, 1.5e6, 0)], atMs: at('2026-03-01T00:00:00Z') },
      'Trajectory of JWST around the Earth, now. The spacecraft is 1.50M km from the Earth at 1.00 km/s. ' +
        'It is 0.99 AU from the Sun. The Moon, 375K km from the Earth, and an arrow toward the Sun are also shown.',
    ],
  ])('%s', (_case, extra, text) => {
    expect(plotDescription(scene(extra))).toBe(text);
  });
});
