// How current the data is: sources failing or old, the present against the
// samples, and the texts the badge, the plot and the DSN drawer show, all
// reckoned on the host's clock whatever the page's clock says.

import { describe, expect, test } from 'vitest';
import {
  badgeFor,
  connectionNews,
  coverage,
  dataEdgeText,
  dsnStamp,
  emptyPlotText,
  hostNowMs,
  readServiceStatus,
  sourceHealth,
  statusReading,
  type AnswerState,
  type Badge,
  type BadgeState,
  type Coverage,
} from '../../src/freshness';
import type { ServiceStatus, SourceStatus } from '../../src/records';
import { failingSource, healthySource, healthyStatus } from '../support/status';

const HOST_NOW = Date.parse('2026-12-14T17:30:00Z');
const MIN = 60_000;
const HOUR = 60 * MIN;
const at = (text: string): number => Date.parse(text);

/** A report written at HOST_NOW, taken in by a page whose clock reads `pageNow` at that moment. */
const reading = (status: ServiceStatus, pageNow = HOST_NOW) => statusReading(status, pageNow);

describe('sourceHealth', () => {
  const period = 15;
  test.each<[string, SourceStatus, ReturnType<typeof sourceHealth>]>([
    ['a recent success', healthySource(HOST_NOW, period, 5000), 'fine'],
    ['a success just within two periods and the grace', healthySource(HOST_NOW, period, 60_000), 'fine'],
    ['a success just beyond them', healthySource(HOST_NOW, period, 60_001), 'stale'],
    ['a failure after the last success', failingSource(HOST_NOW, period, { succeededAgoMs: 20_000, failedAgoMs: 2000, error: 'timeout', retryInMs: 13_000 }), 'failing'],
    ['a failure and never a success', failingSource(HOST_NOW, period, { succeededAgoMs: null, failedAgoMs: 2000, error: 'timeout', retryInMs: null }), 'failing'],
    ['a failure before the last success', failingSource(HOST_NOW, period, { succeededAgoMs: 2000, failedAgoMs: 20_000, error: 'timeout', retryInMs: null }), 'fine'],
    ['neither yet', { ...healthySource(HOST_NOW, period, 0), last_success: null, next_attempt: null }, 'pending'],
    ['no address given', { ...failingSource(HOST_NOW, period, { succeededAgoMs: null, failedAgoMs: 1, error: 'x', retryInMs: null }), configured: false }, 'unconfigured'],
  ])('%s', (_name, source, expected) => {
    expect(sourceHealth(source, HOST_NOW)).toBe(expected);
  });
});

describe('badgeFor', () => {
  const horizonsDown = failingSource(HOST_NOW, 1800, { succeededAgoMs: 30 * MIN, failedAgoMs: 10 * MIN, error: 'HTTP 503', retryInMs: 20 * MIN });
  const dsnDown = failingSource(HOST_NOW, 15, { succeededAgoMs: 2 * MIN, failedAgoMs: 5000, error: 'timeout', retryInMs: 10_000 });
  const dsnNeverUp = failingSource(HOST_NOW, 15, { succeededAgoMs: null, failedAgoMs: 5000, error: 'timeout', retryInMs: null });
  const covers: Coverage = { kind: 'covers' };
  const artemisEnded: Coverage = { kind: 'ended', lastMs: at('2026-04-11T22:35:12Z') };

  test.each<[string, ServiceStatus | null, number, number, Coverage | null, string]>([
    // name, report, page clock at receipt, page clock now, selected mission's coverage, badge
    ['every source fine', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW, covers, 'LIVE'],
    ['no mission selected', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW, null, 'LIVE'],
    ['a selected mission without samples', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW, { kind: 'none' }, 'LIVE'],
    ['Horizons failing', healthyStatus(HOST_NOW, { horizons: horizonsDown }), HOST_NOW, HOST_NOW, covers, 'OFFLINE · as of 17:00 UTC'],
    ['both failing: the older success', healthyStatus(HOST_NOW, { horizons: horizonsDown, dsn: dsnDown }), HOST_NOW, HOST_NOW, covers, 'OFFLINE · as of 17:00 UTC'],
    ['the DSN feed failing since start-up', healthyStatus(HOST_NOW, { dsn: dsnNeverUp }), HOST_NOW, HOST_NOW, covers, 'OFFLINE'],
    ['the DSN feed silent for 65 s', healthyStatus(HOST_NOW, { dsn: healthySource(HOST_NOW, 15, 65_000) }), HOST_NOW, HOST_NOW, covers, 'STALE · as of 17:28 UTC'],
    ['Horizons a refresh and a half behind', healthyStatus(HOST_NOW, { horizons: healthySource(HOST_NOW, 1800, 61 * MIN) }), HOST_NOW, HOST_NOW, covers, 'STALE · as of 16:29 UTC'],
    // Ages grow with the page's clock after the report: 5 s old at arrival, 75 s old now.
    ['no report for 70 s', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW + 70_000, covers, 'STALE · as of 17:29 UTC'],
    // A page clock three hours fast or slow: ages are taken against the host's clock.
    ['a page clock three hours fast', healthyStatus(HOST_NOW), HOST_NOW + 3 * HOUR, HOST_NOW + 3 * HOUR + 1000, covers, 'LIVE'],
    ['a page clock three hours slow', healthyStatus(HOST_NOW), HOST_NOW - 3 * HOUR, HOST_NOW - 3 * HOUR + 1000, covers, 'LIVE'],
    ['a slow page clock and a feed silent for 2 min', healthyStatus(HOST_NOW, { dsn: healthySource(HOST_NOW, 15, 2 * MIN) }), HOST_NOW - 3 * HOUR, HOST_NOW - 3 * HOUR, covers, 'STALE · as of 17:28 UTC'],
    ['the selected mission\'s samples ended in April', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW, artemisEnded, 'STALE · as of 2026-04-11 22:35 UTC'],
    ['the selected mission\'s samples begin later', healthyStatus(HOST_NOW), HOST_NOW, HOST_NOW, { kind: 'begins', firstMs: at('2027-01-05T00:00:00Z') }, 'STALE'],
    ['samples ended and a source failing: the older time', healthyStatus(HOST_NOW, { dsn: dsnDown }), HOST_NOW, HOST_NOW, artemisEnded, 'OFFLINE · as of 2026-04-11 22:35 UTC'],
    ['no report: by the samples alone', null, HOST_NOW, HOST_NOW, covers, 'LIVE'],
    ['no report, samples ended', null, HOST_NOW, HOST_NOW, artemisEnded, 'STALE · as of 2026-04-11 22:35 UTC'],
    ['a failing catalogue source does not count', healthyStatus(HOST_NOW, { catalogue: horizonsDown }), HOST_NOW, HOST_NOW, covers, 'LIVE'],
  ])('%s', (_name, status, receivedAt, pageNow, selected, text) => {
    const badge = badgeFor(status ? reading(status, receivedAt) : null, pageNow, selected);
    expect(badge.text).toBe(text);
    expect(badge.state).toBe(text.split(' ')[0]!.toLowerCase());
    expect(badge.label).toBe(`Data status: ${text.replace(' · ', ', ')}`);
  });

  test('a report without a readable time counts the page clock as the host\'s', () => {
    const status = { ...healthyStatus(HOST_NOW), as_of: 'yesterday' };
    expect(hostNowMs(reading(status, HOST_NOW + HOUR), HOST_NOW + HOUR)).toBe(HOST_NOW + HOUR);
  });
});

describe('emptyPlotText', () => {
  const fine = healthySource(HOST_NOW, 1800, 10 * MIN);
  const pending: SourceStatus = { ...fine, last_success: null, next_attempt: null };
  const down = failingSource(HOST_NOW, 1800, { succeededAgoMs: null, failedAgoMs: MIN, error: 'HTTP 503', retryInMs: 29 * MIN });

  test.each<[string, SourceStatus | null, AnswerState | undefined, string]>([
    ['Horizons failing, with a retry time', down, 'empty', 'Horizons unreachable, retrying at 17:59 UTC'],
    ['Horizons failing, before any answer', down, undefined, 'Horizons unreachable, retrying at 17:59 UTC'],
    ['Horizons failing, no retry time', { ...down, next_attempt: null }, 'empty', 'Horizons unreachable'],
    ['no refresh finished yet', pending, 'empty', 'Loading trajectory data...'],
    ['the page\'s request not answered yet', fine, undefined, 'Loading trajectory data...'],
    ['Horizons answered, nothing for this mission', fine, 'empty', 'No trajectory data from Horizons for this mission'],
    ['the request failed', fine, 'failed', 'Trajectory data could not be loaded'],
    ['no report, an empty answer', null, 'empty', 'No trajectory data for this mission'],
    ['no report, no answer yet', null, undefined, 'Loading trajectory data...'],
  ])('%s', (_name, horizons, answer, text) => {
    expect(emptyPlotText(horizons, HOST_NOW, answer)).toBe(text);
  });
});

describe('dsnStamp', () => {
  test.each<[string, SourceStatus | null, { text: string; down: boolean }]>([
    ['a fine feed shows the snapshot\'s time', healthySource(HOST_NOW, 15, 5000), { text: '17:29:50 UTC', down: false }],
    ['no report shows the snapshot\'s time', null, { text: '17:29:50 UTC', down: false }],
    [
      'a failing feed says when it was last reached',
      failingSource(HOST_NOW, 15, { succeededAgoMs: 24 * MIN + 51_000, failedAgoMs: 5000, error: 'timeout', retryInMs: 10_000 }),
      { text: 'feed unreachable · last 17:05:09 UTC', down: true },
    ],
    [
      'a feed never reached',
      failingSource(HOST_NOW, 15, { succeededAgoMs: null, failedAgoMs: 5000, error: 'timeout', retryInMs: 10_000 }),
      { text: 'feed unreachable', down: true },
    ],
    ['a silent feed', healthySource(HOST_NOW, 15, 2 * MIN), { text: 'feed silent · last 17:28:00 UTC', down: true }],
    [
      'a feed last reached on another day',
      failingSource(HOST_NOW, 15, { succeededAgoMs: 20 * HOUR, failedAgoMs: 5000, error: 'timeout', retryInMs: null }),
      { text: 'feed unreachable · last 2026-12-13 21:30:00 UTC', down: true },
    ],
  ])('%s', (_name, dsn, expected) => {
    expect(dsnStamp(dsn, HOST_NOW, '17:29:50 UTC')).toEqual(expected);
  });
});

describe('coverage', () => {
  const times = [at('2026-04-01T22:35:12Z'), at('2026-04-06T00:00:00Z'), at('2026-04-11T22:35:12Z')];
  test.each<[string, readonly number[], number, string | null, string]>([
    ['inside', times, at('2026-04-03T12:00:00Z'), null, 'covers'],
    ['at the last sample', times, times[2]!, null, 'covers'],
    ['after the last', times, at('2026-12-14T17:30:00Z'), 'data ends 2026-04-11', 'ended'],
    ['before the first', times, at('2026-03-01T00:00:00Z'), 'data begins 2026-04-01', 'begins'],
    ['no samples', [], HOST_NOW, null, 'none'],
  ])('%s', (_name, series, now, edge, kind) => {
    const cov = coverage(series, now);
    expect(cov.kind).toBe(kind);
    expect(dataEdgeText(cov)).toBe(edge);
  });
});

describe('readServiceStatus', () => {
  test('takes a well-formed report as it is', () => {
    const status = healthyStatus(HOST_NOW);
    expect(readServiceStatus(JSON.parse(JSON.stringify(status)))).toEqual(status);
  });

  test.each([null, 42, 'report', [], {}, { as_of: 17 }])('%o is no report', (value) => {
    expect(readServiceStatus(value)).toBeNull();
  });

  test('fields of the wrong type read as absent; a source that is not an object as not configured', () => {
    const read = readServiceStatus({
      as_of: '2026-12-14T17:30:00Z',
      horizons: { configured: true, last_success: 5, last_error: '2026-12-14T17:00:00Z', error: { html: '<b>' }, next_attempt: [], period_seconds: 'x' },
      dsn: 'down',
    })!;
    expect(read.horizons).toEqual({
      configured: true,
      last_success: null,
      last_error: '2026-12-14T17:00:00Z',
      error: null,
      next_attempt: null,
      period_seconds: 0,
    });
    expect(read.dsn.configured).toBe(false);
    expect(read.catalogue.configured).toBe(false);
  });
});

describe('connectionNews', () => {
  const badge = (state: BadgeState, text: string): Badge => ({ state, text, label: `Data status: ${text}` });
  test.each<[BadgeState | null, Badge, string | null]>([
    [null, badge('offline', 'OFFLINE'), null],
    ['live', badge('offline', 'OFFLINE · as of 14:02 UTC'), 'Offline, data as of 14:02 UTC'],
    ['stale', badge('offline', 'OFFLINE'), 'Offline'],
    ['offline', badge('offline', 'OFFLINE · as of 14:02 UTC'), null],
    ['offline', badge('live', 'LIVE'), 'Back online'],
    ['offline', badge('stale', 'STALE · as of 14:02 UTC'), 'Back online'],
    ['live', badge('stale', 'STALE · as of 14:02 UTC'), null],
    ['stale', badge('live', 'LIVE'), null],
  ])('from %s to %o: %s', (previous, next, news) => {
    expect(connectionNews(previous, next)).toBe(news);
  });
});
