// Instants as milliseconds since the Unix epoch.

const RFC3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

// The catalogue's instants (launches, milestones), parsed again by every
// second's clocks and countdowns, and whatever else was parsed lately.
const parsedInstants = new Map<string, number>();
const PARSED_INSTANTS_KEPT = 512;

/**
 * Parses an RFC 3339 date-time into epoch milliseconds; NaN for anything
 * else. Done by hand because engines differ on fractions longer than three
 * digits, which the host writes for nanosecond instants.
 */
export function parseInstantMs(text: string | null | undefined): number {
  if (typeof text !== 'string') return NaN;
  const known = parsedInstants.get(text);
  if (known !== undefined) return known;
  const ms = parseRfc3339(text);
  // A series of samples would fill it without end: what the clocks ask again each second is a few dozen.
  if (parsedInstants.size >= PARSED_INSTANTS_KEPT) parsedInstants.clear();
  parsedInstants.set(text, ms);
  return ms;
}

function parseRfc3339(text: string): number {
  const m = RFC3339.exec(text);
  if (!m) return NaN;
  const [, y, mo, d, h, mi, s, frac, zulu, sign, oh, om] = m;
  let ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s));
  if (frac) ms += Number((frac + '00').slice(0, 3));
  if (!zulu) {
    const offsetMin = Number(oh) * 60 + Number(om);
    ms -= (sign === '-' ? -1 : 1) * offsetMin * 60000;
  }
  return ms;
}

const TYPED_UTC = /^\s*(\d{4})-(\d{2})-(\d{2})(?:[Tt ]+(\d{2}):(\d{2})(?::(\d{2}))?)?\s*(?:Z|UTC)?\s*$/i;

/**
 * A date and time typed as UTC, "2026-04-06 17:45", with or without seconds,
 * a "T" or a trailing "UTC"; a date alone is its midnight. NaN for anything
 * else, an impossible date such as "2026-02-30" included.
 */
export function parseTypedUtc(text: string): number {
  const m = TYPED_UTC.exec(text);
  if (!m) return NaN;
  const [y, mo, d, h, mi, s] = m.slice(1).map((v) => Number(v ?? 0)) as [number, number, number, number, number, number];
  const ms = Date.UTC(y, mo - 1, d, h, mi, s);
  const back = new Date(ms);
  const exact =
    back.getUTCFullYear() === y && back.getUTCMonth() === mo - 1 && back.getUTCDate() === d && h < 24 && mi < 60 && s < 60;
  return exact ? ms : NaN;
}

/** The clock the page compares record times with. */
export function nowMs(): number {
  return Date.now();
}
