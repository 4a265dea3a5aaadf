import { describe, expect, test } from 'vitest';
import { pageTitle, parseViewFragment, viewFragment, type LinkedView } from '../../src/view_link';

const view = (missionId: string | null, at: string | null, details = false): LinkedView => ({
  missionId,
  atMs: at === null ? null : Date.parse(at),
  details,
});

describe('the view in the address', () => {
  test.each([
    ['a live mission', view('artemis-2', null), '#mission=artemis-2'],
    ['a scrubbed instant, whole seconds', view('artemis-2', '2026-04-06T17:45:00Z'), '#mission=artemis-2&at=2026-04-06T17:45:00Z'],
    ['a sample\'s instant, milliseconds kept', view('artemis-2', '2026-04-06T17:35:12.816Z'), '#mission=artemis-2&at=2026-04-06T17:35:12.816Z'],
    ['Details open', view('voyager-1', null, true), '#mission=voyager-1&details=open'],
    ['an id that needs escaping', view('a&b c', null), '#mission=a%26b%20c'],
  ])('%s reads back as itself', (_name, v, fragment) => {
    expect(viewFragment(v)).toBe(fragment);
    expect(parseViewFragment(fragment)).toEqual(v);
  });

  test('nothing selected: no fragment', () => {
    expect(viewFragment(view(null, '2026-04-06T17:45:00Z', true))).toBe('');
  });

  test.each([
    ['empty', ''],
    ['garbled instant', '#mission=x&at=2026-13-45'],
    ['instant with an offset', '#mission=x&at=2026-04-06T17:45:00+02:00'],
    ['details not "open"', '#mission=x&details=1'],
    ['unknown keys only', '#zoom=3'],
  ])('%s reads as the defaults for what it lacks', (_name, fragment) => {
    const parsed = parseViewFragment(fragment);
    expect(parsed.atMs).toBeNull();
    expect(parsed.details).toBe(false);
  });

  test('the title names the mission first', () => {
    expect([pageTitle('Artemis II'), pageTitle(null), pageTitle('')]).toEqual(['Artemis II · Orbelin', 'Orbelin', 'Orbelin']);
  });
});
