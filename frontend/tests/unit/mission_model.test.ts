import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  dsnContactsFor,
  effectiveMilestoneStatus,
  latestSample,
  nextMilestone,
  shownStatus,
} from '../../src/mission_model';
import type { DsnContact, DsnStatus, Milestone, Mission, TrajectoryPoint } from '../../src/records';
import { missionRecord, sampleRecord } from '../support/records';

const NOW_MS = Date.parse('2026-04-03T12:00:00Z');
beforeEach(() => {
  vi.useFakeTimers({ now: NOW_MS, toFake: ['Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

function mission(extra: Partial<Mission> = {}): Mission {
  return missionRecord({ destination: 'Moon', description: '', info_url: null, ...extra });
}

function dish(station: string, name: string, target: string | null, rtlt: number | null = null): DsnContact {
  return {
    timestamp: '2026-04-03T11:59:45Z',
    station,
    station_name: station,
    dish: name,
    target,
    band: null,
    uplink_rate_bps: null,
    downlink_rate_bps: null,
    signal_power_dbm: null,
    range_km: null,
    rtlt_seconds: rtlt,
    azimuth: 0,
    elevation: 0,
  };
}

describe('dsnContactsFor', () => {
  const status: DsnStatus = {
    timestamp: '2026-04-03T11:59:45Z',
    stations: [
      { id: 'gdscc', name: 'Goldstone', dishes: [dish('gdscc', 'DSS24', 'EM2', 1.68), dish('gdscc', 'DSS25', null)] },
      { id: 'mdscc', name: 'Madrid', dishes: [dish('mdscc', 'DSS54', 'em2'), dish('mdscc', 'DSS55', 'EM2')] },
    ],
  };

  test('lists every dish working the mission, in snapshot order, matching names exactly', () => {
    expect(dsnContactsFor(mission(), status)).toEqual([
      { dish: 'DSS24', station: 'Goldstone', rtltSeconds: 1.68 },
      { dish: 'DSS55', station: 'Madrid', rtltSeconds: null },
    ]);
  });

  test('has none before the first snapshot, and an idle dish never matches', () => {
    expect(dsnContactsFor(mission(), null)).toEqual([]);
    expect(dsnContactsFor(mission({ dsn_target_name: '' }), status)).toEqual([]);
  });
});

describe('effectiveMilestoneStatus', () => {
  const m = (extra: Partial<Milestone>): Milestone => ({
    name: 'x',
    description: '',
    met_seconds: null,
    date: null,
    status: 'upcoming',
    notify: false,
    ...extra,
  });

  test.each([
    ['a past date makes it completed', m({ date: '2026-04-03T11:59:59Z' }), 'completed'],
    ['a date exactly now makes it completed', m({ date: '2026-04-03T12:00:00Z' }), 'completed'],
    ['a future date keeps the catalogue status', m({ date: '2026-04-06T17:45:00Z', status: 'in_progress' }), 'in_progress'],
    ['launch plus a past elapsed time makes it completed', m({ met_seconds: 91800, status: 'in_progress' }), 'completed'],
    ['launch plus a future elapsed time keeps it', m({ met_seconds: 414600 }), 'upcoming'],
    ['an empty date falls back to the elapsed time', m({ date: '', met_seconds: 129 }), 'completed'],
    ['no time at all keeps the catalogue status', m({ status: 'upcoming' }), 'upcoming'],
  ])('%s', (_name, milestone, expected) => {
    expect(effectiveMilestoneStatus(mission(), milestone)).toBe(expected);
  });

  test('the next milestone is the first still upcoming, in catalogue order', () => {
    const ms = [
      m({ name: 'past but upcoming', date: '2026-04-02T00:00:00Z' }),
      m({ name: 'running', status: 'in_progress', date: '2026-04-05T00:00:00Z' }),
      m({ name: 'undated' }),
      m({ name: 'later', date: '2026-04-07T00:00:00Z' }),
    ];
    expect(nextMilestone(mission({ milestones: ms }))?.name).toBe('undated');
    expect(nextMilestone(mission({ milestones: ms.slice(0, 2) }))).toBeNull();
  });
});

describe('latestSample', () => {
  const s = (timestamp: string): TrajectoryPoint => ({ timestamp } as TrajectoryPoint);

  test('is the last sample at or before now, else the first', () => {
    const list = [s('2026-04-03T10:00:00Z'), s('2026-04-03T12:00:00Z'), s('2026-04-03T13:00:00Z')];
    expect(latestSample(list)).toBe(list[1]);
    const future = [s('2026-04-04T00:00:00Z'), s('2026-04-05T00:00:00Z')];
    expect(latestSample(future)).toBe(future[0]);
    expect(latestSample([])).toBeNull();
  });
});

describe('shownStatus', () => {
  const at = (date: string | null, status = 'upcoming'): Milestone => ({ name: 'm', description: '', met_seconds: null, date, status, notify: false });
  const across = [sampleRecord('2026-04-03T00:00:00Z', 1, 0), sampleRecord('2026-04-04T00:00:00Z', 1, 0)];
  const ended = [sampleRecord('2026-04-01T00:00:00Z', 1, 0), sampleRecord('2026-04-02T00:00:00Z', 1, 0)];

  test.each<[string, Partial<Mission>, TrajectoryPoint[] | undefined, string]>([
    ['active, a milestone ahead, samples across now', { milestones: [at('2026-04-01T00:00:00Z'), at('2026-04-06T00:00:00Z')] }, across, 'active'],
    ['active without milestones (a survey without end)', { milestones: [] }, across, 'active'],
    ['active, no samples yet', { milestones: [] }, undefined, 'active'],
    ['active, every milestone behind it', { milestones: [at('2026-04-01T00:00:00Z'), at('2026-04-02T00:00:00Z')] }, across, 'completed'],
    ['a milestone without a time still to come keeps it going', { milestones: [at('2026-04-01T00:00:00Z'), at(null)] }, across, 'active'],
    ['a milestone without a time the catalogue calls done', { milestones: [at('2026-04-01T00:00:00Z'), at(null, 'completed')] }, across, 'completed'],
    ['active, samples ended, a milestone ahead', { milestones: [at('2026-04-06T00:00:00Z')] }, ended, 'no_live_data'],
    ['not active: as catalogued, whatever the samples', { status: 'cruise', milestones: [] }, ended, 'cruise'],
  ])('%s', (_name, change, samples, expected) => {
    expect(shownStatus(mission(change), samples)).toBe(expected);
  });
});
