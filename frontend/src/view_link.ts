// The view in the page's address: the selected mission, the drawn instant
// when it is not the present, and whether Details is open, kept in the URL's
// fragment so that a copied address or a reload shows the same view.

/** What the address records. */
export interface LinkedView {
  missionId: string | null;
  /** The scrubbed instant; null: live. */
  atMs: number | null;
  details: boolean;
}

/** An instant as RFC 3339 UTC text, with milliseconds only when there are some. */
function instantText(ms: number): string {
  return new Date(ms).toISOString().replace('.000Z', 'Z');
}

/** The fragment for a view, "#" included; empty when nothing is selected. */
export function viewFragment(view: LinkedView): string {
  if (view.missionId === null) return '';
  // By hand rather than URLSearchParams: the instant's colons stay readable (a fragment may hold them).
  const parts = [`mission=${encodeURIComponent(view.missionId)}`];
  if (view.atMs !== null && Number.isFinite(view.atMs)) parts.push(`at=${instantText(view.atMs)}`);
  if (view.details) parts.push('details=open');
  return `#${parts.join('&')}`;
}

const INSTANT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?Z$/;

function parseInstant(text: string | null): number | null {
  const m = text === null ? null : INSTANT.exec(text);
  if (!m) return null;
  const [, y, mo, d, h, mi, s, frac] = m;
  const ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s)) + Number((frac ?? '').padEnd(3, '0'));
  return Number.isFinite(ms) ? ms : null;
}

/** Reads a fragment ("#" optional); what it lacks or garbles reads as the default. */
export function parseViewFragment(fragment: string): LinkedView {
  const params = new URLSearchParams(fragment.startsWith('#') ? fragment.slice(1) : fragment);
  const missionId = params.get('mission');
  return {
    missionId: missionId === null || missionId === '' ? null : missionId,
    atMs: parseInstant(params.get('at')),
    details: params.get('details') === 'open',
  };
}

/** The window's and tab's title: the selected mission's name first. */
export function pageTitle(missionName: string | null): string {
  return missionName ? `${missionName} · Orbelin` : 'Orbelin';
}
