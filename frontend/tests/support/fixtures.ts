// Test data: the built-in catalogue when it is in the tree (else a fixture
// with the same missions), a DSN snapshot, and the fixed time of the tests.

import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { DsnStatus, Mission } from '../../src/records';

const here = path.dirname(fileURLToPath(import.meta.url));
export const FRONTEND_DIR = path.resolve(here, '../..');
const BUILT_IN_CATALOGUE = path.resolve(FRONTEND_DIR, '../core/zenvara_core/missions_config/missions.json');
const FIXTURE_CATALOGUE = path.resolve(FRONTEND_DIR, 'tests/fixtures/missions.json');

/** Day three of the crewed lunar flight: after translunar injection, before the flyby. */
export const FIXED_NOW_MS = Date.parse('2026-04-03T12:00:00Z');

export function cataloguePath(): string {
  return existsSync(BUILT_IN_CATALOGUE) ? BUILT_IN_CATALOGUE : FIXTURE_CATALOGUE;
}

export function loadCatalogue(): Mission[] {
  return JSON.parse(readFileSync(cataloguePath(), 'utf8')) as Mission[];
}

export function loadDsnStatus(): DsnStatus {
  return JSON.parse(readFileSync(path.resolve(FRONTEND_DIR, 'tests/fixtures/dsn_status.json'), 'utf8')) as DsnStatus;
}

export const ARTIFACTS_DIR = path.resolve(FRONTEND_DIR, 'test-results');
