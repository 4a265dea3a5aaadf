// Record builders shared by the unit tests: one complete mission, which a
// test changes only where it matters.

import type { Mission } from '../../src/records';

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
