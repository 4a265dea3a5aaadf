// The markup of cards, detail panel and DSN drawer, from records.

import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { detailHtml, safeLinkUrl } from '../../src/detail_panel';
import { dishDetailParts, dsnStationsHtml, dsnTimeText } from '../../src/dsn_panel';
import { missionCardHtml } from '../../src/mission_cards';
import type { DsnContact, DsnStatus, Mission, TrajectoryPoint } from '../../src/records';
import { missionRecord } from '../support/records';
import { loadEphemeris } from '../../src/planets';

// The page loads the ephemeris on its own after start-up; here, before any test.
await loadEphemeris();

const NOW_MS = Date.parse('2026-04-03T12:00:00Z');
beforeEach(() => {
  vi.useFakeTimers({ now: NOW_MS, toFake: ['Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

const mission = missionRecord;

const point = (extra: Partial<TrajectoryPoint> = {}): TrajectoryPoint => ({
  mission_id: 'artemis-2',
  timestamp: '2026-04-03T11:00:00Z',
  x: 200000,
  y: 100000,
  z: 20000,
  vx: 0,
  vy: 0,
  vz: 0,
  distance_earth_km: 0,
  distance_target_km: null,
  speed_km_s: 1.2345,
  acceleration_km_s2: -0.0000021,
  ...extra,
});

/** A sample and a later one, so that the present (12:00) lies inside the series and the first is current. */
const spanning = (first: TrajectoryPoint): TrajectoryPoint[] => [first, { ...first, timestamp: '2026-04-03T13:00:00Z' }];

function dish(extra: Partial<DsnContact>): DsnContact {
  return {
    timestamp: '2026-04-03T11:59:45Z',
    station: 'gdscc',
    station_name: 'Goldstone',
    dish: 'DSS24',
    target: null,
    band: null,
    uplink_rate_bps: null,
    downlink_rate_bps: null,
    signal_power_dbm: null,
    range_km: null,
    rtlt_seconds: null,
    azimuth: 0,
    elevation: 0,
    ...extra,
  };
}

const snapshot = (...stations: Array<[string, DsnContact[]]>): DsnStatus => ({
  timestamp: '2026-04-03T11:59:45Z',
  stations: stations.map(([name, dishes]) => ({ id: name.toLowerCase(), name, dishes })),
});

/** The text content of a fragment, roughly: tags removed, entities kept. */
const text = (html: string): string => html.replace(/<[^>]*>/g, '');

describe('mission card', () => {
  const card = (m: Mission, samples?: TrajectoryPoint[], dsn: DsnStatus | null = null, selected = false): string =>
    missionCardHtml(m, { samples, selected, dsnStatus: dsn });

  test('shows figures from the current sample, the clock and the next milestone', () => {
    const html = card(
      mission({
        milestones: [
          { name: 'Lunar Flyby', description: '', met_seconds: null, date: '2026-05-18T12:00:00Z', status: 'upcoming', notify: true },
        ],
      }),
      spanning(point()),
    );
    expect(html).toContain('<div class="card-metrics"><span>224K km from Earth</span><span>1.23 km/s</span>');
    expect(html).toContain('<span class="accel-negative">decel: 0.0021 m/s²</span>');
    expect(html).toContain('<div class="card-met">T+1d 13:24:48</div>');
    expect(html).toContain('<div class="card-milestone">Next: Lunar Flyby <span class="milestone-countdown">T-~2mo</span></div>');
    expect(html).not.toContain('card-details-btn');
  });

  test('a sample with numbers the host could not write still renders', () => {
    const broken = { ...point(), speed_km_s: null } as unknown as TrajectoryPoint;
    const html = card(mission(), spanning(broken));
    expect(html).toContain('<span>224K km from Earth</span><span>NaN km/s</span>');
    expect(detailHtml(mission(), spanning(broken), null)).toContain('Velocity');
  });

  test('about the Sun: AU beside km past a tenth of one, and the distance from the Earth', () => {
    // 3 AU out along the x axis of the ecliptic.
    const far = point({ x: 4.488e8, y: 0, z: 0 });
    const html = card(mission({ mission_type: 'planetary_orbit', reference_frame: 'sun_centered' }), spanning(far));
    expect(text(html)).toMatch(/448\.8M km from Sun \(3\.00 AU\)[\d.]+M km from Earth \([23]\.\d\d AU\)1\.23 km\/s/);
    // Near the Earth no AU, and no second distance about the Earth.
    expect(text(card(mission(), spanning(point())))).toMatch(/^.*224K km from Earth1\.23 km\/s/);
  });

  test('has no figures without samples and no clock unless active', () => {
    const html = card(mission({ status: 'cruise', reference_frame: 'sun_centered' }));
    expect(html).not.toContain('card-metrics');
    expect(html).not.toContain('card-met');
    expect(card(mission({ reference_frame: 'sun_centered' }), spanning(point({ acceleration_km_s2: 0 })))).toContain(
      'from Sun</span>',
    );
  });

  test('a milestone without any time is "Next" without a countdown', () => {
    const html = card(
      mission({ milestones: [{ name: 'Reentry', description: '', met_seconds: null, date: null, status: 'upcoming', notify: true }] }),
    );
    expect(html).toContain('<div class="card-milestone">Next: Reentry</div>');
  });

  test('the selected card carries the Details button and the class, and its button says it is the chosen one', () => {
    const html = card(mission(), undefined, null, true);
    expect(html).toMatch(/^<div class="mission-card selected" data-id="artemis-2" role="listitem">/);
    expect(html).toContain('<button type="button" class="card-details-btn" aria-controls="detail-panel">Details &#9654;</button>');
    expect(html).toMatch(/<button type="button" class="card-header card-select" tabindex="-1" aria-current="true"><span class="name">Artemis II<\/span>/);
    expect(card(mission(), undefined, null, false)).not.toContain('aria-current');
  });

  test.each([
    [
      'two dishes on two stations',
      snapshot(['Goldstone', [dish({ dish: 'DSS24', target: 'EM2', rtlt_seconds: 2.5 })]], ['Madrid', [dish({ dish: 'DSS54', target: 'EM2' })]]),
      'DSN: Goldstone DSS24 +1 · 2.50s RTLT',
    ],
    ['a round trip of 0', snapshot(['Goldstone', [dish({ target: 'EM2', rtlt_seconds: 0 })]]), 'DSN: Goldstone DSS24'],
    ['no round trip', snapshot(['Canberra', [dish({ dish: 'DSS43', target: 'EM2' })]]), 'DSN: Canberra DSS43'],
  ])('DSN line with %s', (_name, status, line) => {
    expect(card(mission(), undefined, status)).toContain(`<div class="card-dsn">${line}</div>`);
  });

  test('no DSN line without a contact', () => {
    expect(card(mission(), undefined, snapshot(['Goldstone', [dish({ target: 'JWST' })]]))).not.toContain('card-dsn');
  });
});

describe('a present outside the samples', () => {
  // Samples of 1 and 2 April, or of 5 and 6 April; the present is 3 April, 12:00.
  const ended = [point({ timestamp: '2026-04-01T00:00:00Z' }), point({ timestamp: '2026-04-02T06:00:00Z' })];
  const future = [point({ timestamp: '2026-04-05T00:00:00Z' }), point({ timestamp: '2026-04-06T00:00:00Z' })];
  const flyby = { name: 'Flyby', description: '', met_seconds: null, status: 'upcoming', notify: true };
  const upcoming = [{ ...flyby, date: '2026-04-06T00:00:00Z' }];
  const passed = [{ ...flyby, date: '2026-04-02T00:00:00Z' }];

  test.each([
    ['data ended, milestones ahead', upcoming, ended, 'data ends 2026-04-02', 'NO LIVE DATA'],
    ['data not begun', upcoming, future, 'data begins 2026-04-05', 'NO LIVE DATA'],
    ['data ended, every milestone passed', passed, ended, 'data ends 2026-04-02', 'COMPLETE'],
  ])('%s: the card names the edge instead of figures and runs no clock', (_name, milestones, samples, edge, label) => {
    const html = missionCardHtml(mission({ milestones }), { samples, selected: false, dsnStatus: null });
    expect(html).toContain(`<div class="card-data-edge">${edge}</div>`);
    expect(html).toContain(`>${label}</span>`);
    expect(html).not.toContain('card-metrics');
    expect(html).not.toContain('class="card-met"');
    expect(html).not.toContain('>LIVE<');
  });

  test('every milestone passed with samples reaching the present: complete, with figures', () => {
    const html = missionCardHtml(mission({ milestones: passed }), { samples: spanning(point()), selected: false, dsnStatus: null });
    expect(html).toContain('>COMPLETE</span>');
    expect(html).toContain('card-metrics');
    expect(html).not.toContain('class="card-met"');
  });

  test('the detail panel heads the last figures as such, without a clock', () => {
    const html = detailHtml(mission({ milestones: passed }), ended, null);
    expect(html).toContain('<div class="detail-label">Last Sample</div><p class="data-edge-note">data ends 2026-04-02</p>');
    expect(html).not.toContain('Current State');
    expect(html).not.toContain('MET');
    expect(html).toContain('>COMPLETE</span>');
  });

  test('the reason for no samples is outside text and stays text', () => {
    const html = detailHtml(mission(), [], null, 'Horizons unreachable: <img src=x onerror="alert(1)">');
    expect(html).toContain('<p class="data-edge-note">Horizons unreachable: &lt;img src=x onerror=&quot;alert(1)&quot;&gt;</p>');
  });
});

describe('detail panel', () => {
  test('lays out header, overview and current state', () => {
    const html = detailHtml(mission(), spanning(point()), null);
    expect(html).toMatch(/^<div class="detail-handle" id="detail-handle"><div class="detail-handle-bar"><\/div><\/div>/);
    expect(html).toContain('<button class="detail-back" id="detail-back-btn" aria-label="Close details">&larr;</button><h2 class="detail-name">Artemis II</h2>');
    expect(html).toContain('<span class="detail-status" style="color:var(--accent-green)">LIVE</span>');
    expect(html).toContain(
      '<a class="detail-link" href="https://science.example.org/artemis-2" target="_blank" rel="noopener noreferrer">Mission Info &rarr;</a>',
    );
    const tiles = [...html.matchAll(/<span class="stat-label">([^<]*)<\/span><span class="stat-value">([^<]*)<\/span>/g)].map(
      (m) => `${m[1]}=${m[2]}`,
    );
    expect(tiles).toEqual([
      'Distance (Earth)=224K km',
      'Velocity=1.23 km/s',
      'Decel=0.0021 m/s²',
      'MET=T+1d 13:24:48',
      'Position=0.2, 0.1, 0.0 M km',
      'Signal delay=0.75s',
    ]);
  });

  test('without samples, says so; without crew or milestones, has no such sections', () => {
    const html = detailHtml(mission({ status: 'orbit', info_url: null }), [], null);
    expect(html).toContain('<p style="color:var(--text-dim)">Trajectory data unavailable for this mission.</p>');
    expect(html).not.toContain('detail-link');
    expect(html).not.toContain('crew-toggle');
    expect(html).not.toContain('Timeline');
    expect(html).not.toContain('DSN Contacts');
  });

  test('lists DSN contacts with a dash for a missing or zero round trip', () => {
    const status = snapshot(
      ['Goldstone', [dish({ dish: 'DSS24', target: 'EM2', rtlt_seconds: 0 })]],
      ['Madrid', [dish({ dish: 'DSS54', target: 'EM2', rtlt_seconds: 95 })]],
      ['Canberra', [dish({ dish: 'DSS43', target: 'EM2' })]],
    );
    const rows = [...detailHtml(mission(), [], status).matchAll(/<div class="dsn-detail-row">(.*?)<\/div>/g)].map((m) => m[1]);
    expect(rows).toEqual([
      '<span class="dsn-detail-dish">DSS24</span><span>Goldstone</span><span>—</span>',
      '<span class="dsn-detail-dish">DSS54</span><span>Madrid</span><span>1m 35s</span>',
      '<span class="dsn-detail-dish">DSS43</span><span>Canberra</span><span>—</span>',
    ]);
  });

  test('crew starts collapsed behind its toggle', () => {
    const html = detailHtml(
      mission({ crew: [{ name: 'A. Person', role: 'Commander', agency: 'NASA', nationality: 'United States', bio: 'Test pilot.' }] }),
      [],
      null,
    );
    expect(html).toContain(
      '<div class="detail-label"><button type="button" class="crew-toggle" data-toggle="crew-list" aria-expanded="false" aria-controls="crew-list">' +
        'Crew <span class="toggle-arrow" aria-hidden="true">&#9654;</span></button></div>' +
        '<div class="crew-grid collapsed" id="crew-list"><div class="crew-card"><div class="crew-name">A. Person</div>' +
        '<div class="crew-role">Commander</div><div class="crew-agency">NASA · United States</div><div class="crew-bio">Test pilot.</div></div></div>',
    );
  });

  test('the timeline shows effective states, with countdowns only for upcoming milestones', () => {
    const ms = (name: string, status: string, date: string | null) => ({ name, description: `${name}.`, met_seconds: null, date, status, notify: false });
    const html = detailHtml(
      mission({
        milestones: [
          ms('Past', 'upcoming', '2026-04-02T00:00:00Z'),
          ms('Running', 'in_progress', '2026-04-04T00:00:00Z'),
          ms('Flyby', 'upcoming', '2026-04-06T17:45:00Z'),
          ms('Odd', 'weird', '2026-04-07T00:00:00Z'),
          ms('Inherited', 'constructor', null),
          ms('Proto', '__proto__', null),
          ms('Text', 'toString', null),
        ],
      }),
      [],
      null,
    );
    const items = [...html.matchAll(/<div class="timeline-item ([\w-]+)"><span class="timeline-icon">(.)<\/span>.*?<div class="timeline-name">(.*?)<\/div>/g)].map(
      (m) => `${m[1]} ${m[2]} ${m[3]}`,
    );
    expect(items).toEqual([
      'milestone-completed ● Past',
      'milestone-active ◉ Running',
      'milestone-upcoming ○ Flyby<span class="milestone-countdown">T-3d 5h</span>',
      'milestone-upcoming ○ Odd',
      // Names of Object's own members are statuses like any other unknown one.
      'milestone-upcoming ○ Inherited',
      'milestone-upcoming ○ Proto',
      'milestone-upcoming ○ Text',
    ]);
  });

  test('shows the signal delay now, with the DSN measured figure when a dish reports a round trip', () => {
    const samples = [point({ timestamp: '2026-04-03T11:00:00Z', x: 384400, y: 0, z: 0 }), point({ timestamp: '2026-04-03T13:00:00Z', x: 384400, y: 0, z: 0 })];
    const tile = (html: string): string | undefined =>
      /<span class="stat-label">Signal delay<\/span><span class="stat-value">(.*?)<\/span><\/div>/.exec(html)?.[1];
    expect(tile(detailHtml(mission(), samples, null))).toBe('1.28s');
    const status = snapshot(['Goldstone', [dish({ dish: 'DSS24', target: 'EM2', rtlt_seconds: 2.62 })]]);
    expect(tile(detailHtml(mission(), samples, status))).toBe('1.28s<span class="stat-note">measured 1.31s</span>');
    // Now outside the samples' span: nothing is known.
    expect(detailHtml(mission(), [samples[0]!], status)).not.toContain('Signal delay');
  });

  test('each milestone with an instant shows it at the spacecraft and when the Earth hears of it', () => {
    const ms = (name: string, date: string | null, met: number | null = null) => ({ name, description: '', met_seconds: met, date, status: 'upcoming', notify: false });
    // Between one and one and a half light seconds out all along.
    const km = 1.5 * 299792.458;
    const samples = [point({ timestamp: '2026-04-02T00:00:00Z', x: km, y: 0, z: 0 }), point({ timestamp: '2026-04-08T00:00:00Z', x: 0, y: km, z: 0 })];
    const html = detailHtml(
      mission({
        milestones: [
          ms('Flyby', '2026-04-06T23:02:00Z'),
          ms('By elapsed time', null, 86400),
          ms('Launch', '2026-04-01T22:35:12Z'),
          ms('No instant', null),
        ],
      }),
      samples,
      null,
    );
    const clocks = [...html.matchAll(/<div class="timeline-name">([^<]*).*?(?:<div class="milestone-clocks">(.*?)<\/div>)?<\/div><\/div>/g)].map(
      (m) => `${m[1]}: ${(m[2] ?? 'none').replace(/<[^>]+>/g, '|')}`,
    );
    expect(clocks).toEqual([
      'Flyby: |At spacecraft 2026-04-06 23:02:00 UTC||Heard on Earth 2026-04-06 23:02:01 UTC|',
      'By elapsed time: |At spacecraft 2026-04-02 22:35:12 UTC||Heard on Earth 2026-04-02 22:35:13 UTC|',
      // Before the first sample the light time is unknown.
      'Launch: |At spacecraft 2026-04-01 22:35:12 UTC||Heard on Earth —|',
      'No instant: none',
    ]);
  });

  test.each([
    ['https://example.org/a?b=1', 'https://example.org/a?b=1'],
    ['http://example.org/', 'http://example.org/'],
    ['javascript:alert(1)', null],
    [' JAVASCRIPT:alert(1)', null],
    ['data:text/html,<script>1</script>', null],
    ['/relative/path', null],
    ['', null],
    [null, null],
  ])('links only to web addresses: %s', (url, expected) => {
    expect(safeLinkUrl(url)).toBe(expected);
  });
});

describe('hostile catalogue texts', () => {
  const evil = '<img src=x onerror="alert(1)"><script>alert(2)</script>\'"&';
  const hostile = mission({
    id: 'x" onclick="alert(3)',
    name: evil,
    destination: evil,
    description: evil,
    status: '<b>weird</b>' as Mission['status'],
    info_url: 'javascript:alert(4)',
    dsn_target_name: evil,
    crew: [{ name: evil, role: evil, agency: evil, nationality: evil, bio: evil }],
    milestones: [{ name: evil, description: evil, met_seconds: null, date: null, status: 'upcoming', notify: true }],
  });
  const status = snapshot([evil, [dish({ dish: evil, target: evil, band: evil, range_km: 10, rtlt_seconds: 1 })]]);

  test.each([
    ['card', () => missionCardHtml(hostile, { samples: [point()], selected: true, dsnStatus: status })],
    ['detail panel', () => detailHtml(hostile, [point()], status)],
    ['DSN drawer', () => dsnStationsHtml(status)],
  ])('the %s holds no markup of the record', (_name, render) => {
    const html = render();
    expect(html).not.toMatch(/<(img|script|b)\b/i);
    expect(html).not.toContain('javascript:');
    expect(html).not.toMatch(/="[^"]*"[^ >]*onclick/);
    expect(html).toContain('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;&#39;&quot;&amp;');
  });
});

describe('DSN drawer', () => {
  test('a station with only idle dishes has no count; idle dishes show a bar and no target', () => {
    const html = dsnStationsHtml(snapshot(['Canberra', [dish({ dish: 'DSS34' }), dish({ dish: 'DSS43' })]]));
    expect(html).toBe(
      '<div class="dsn-station"><div class="dsn-station-header"><span class="dsn-station-name">Canberra</span></div>' +
        '<div class="dsn-dish idle"><div class="dsn-dish-main"><span class="dsn-dish-name">DSS34</span><span class="dsn-dish-indicator">─</span><span class="dsn-dish-target"></span></div></div>' +
        '<div class="dsn-dish idle"><div class="dsn-dish-main"><span class="dsn-dish-name">DSS43</span><span class="dsn-dish-indicator">─</span><span class="dsn-dish-target"></span></div></div>' +
        '</div>',
    );
  });

  test('counts active dishes and marks them', () => {
    const html = dsnStationsHtml(
      snapshot(['Goldstone', [dish({ target: 'EM2' }), dish({ dish: 'DSS25' }), dish({ dish: 'DSS26', target: 'JWST' })]]),
    );
    expect(html).toContain('<span class="dsn-active-count">2 active</span>');
    expect(html).toContain('<div class="dsn-dish active"><div class="dsn-dish-main"><span class="dsn-dish-name">DSS24</span><span class="dsn-dish-indicator">▲</span><span class="dsn-dish-target">EM2</span></div></div>');
    expect(text(html)).not.toContain('·');
  });

  test.each([
    [
      'all five parts in order',
      { band: 'X', downlink_rate_bps: 28000000, signal_power_dbm: -152.37, range_km: 1.5e6, rtlt_seconds: 10.01 },
      ['X', '28.0 Mbps', '-152.37 dBm', '1.5M km', '10.01s RTLT'],
    ],
    ['a power of exactly 0', { signal_power_dbm: 0, range_km: 500 }, ['0 dBm', '500 km']],
    // A fallback server's snapshot is not checked field by field: a power that
    // is not a number is left out, never written into the markup.
    ['a power that is not a number', { signal_power_dbm: '<b>-120</b>' as unknown as number, range_km: 500 }, ['500 km']],
    ['null or empty parts left out', { band: '', downlink_rate_bps: 0, signal_power_dbm: null, range_km: 2e10, rtlt_seconds: 0 }, ['20.0B km']],
    ['no range', { band: 'X', range_km: null }, null],
    ['a range of 0', { band: 'X', range_km: 0 }, null],
  ])('details of an active dish: %s', (_name, fields, parts) => {
    expect(dishDetailParts(dish({ target: 'JWST', ...fields }))).toEqual(parts);
  });

  test('an idle dish has no details whatever it carries', () => {
    expect(dishDetailParts(dish({ range_km: 1000 }))).toBeNull();
  });

  test('a snapshot with no stations empties the drawer', () => {
    expect(dsnStationsHtml({ timestamp: '2026-04-03T00:00:00Z', stations: [] })).toBe('');
  });

  test.each([
    ['2026-04-03T00:00:07Z', '00:00:07 UTC'],
    ['2026-04-03T14:05:09.816Z', '14:05:09 UTC'],
    ['2026-04-03T01:05:09+02:00', '23:05:09 UTC'],
    ['not a time', ''],
  ])('time stamp of %s', (timestamp, expected) => {
    expect(dsnTimeText(timestamp)).toBe(expected);
  });
});
