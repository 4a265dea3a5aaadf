// Record builders shared by the unit tests: one complete mission and one
// trajectory sample, which a test changes only where it matters.

import type { Mission, TrajectoryPoint } from '../../src/records';

export function missionRecord(extra: Partial<Mission> = {}): Mission {
  return {
    id: 'artemis-2',
    name: 'Artemis II',
    agency: 'NASA',
    spacecraft: 'Orion',
    naif_id: -1024,
    dsn_target_name: 'EM2',
    status: 'active',
    mission_type: 'crewed_lunar',
    launch_date: '2026-04-01T22:35:12Z',
    launch_vehicle: 'SLS',
    launch_site: 'LC-39B',
    destination: 'Moon (free-return flyby)',
    end_date: null,
    description: 'Crewed flight around the Moon.',
    image_url: null,
    info_url: 'https://science.example.org/artemis-2',
    reference_frame: 'earth_centered',
    crew: [],
    milestones: [],
    ...extra,
  };
}

/** A sample at a position in km (equatorial, about the series' centre), at rest but for a speed of 1 km/s. */
export function sampleRecord(
  timestamp: string,
  x: number,
  y: number,
  z = 0,
  extra: Partial<TrajectoryPoint> = {},
): TrajectoryPoint {
  return {
    mission_id: 'm',
    timestamp,
    x,
    y,
    z,
    vx: 0,
    vy: 0,
    vz: 0,
    distance_earth_km: 0,
    distance_target_km: null,
    speed_km_s: 1,
    acceleration_km_s2: null,
    ...extra,
  };
}
