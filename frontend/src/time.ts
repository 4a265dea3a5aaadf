// Instants as milliseconds since the Unix epoch.

const RFC3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

/**
 * Parses an RFC 3339 date-time into epoch milliseconds; NaN for anything
 * else. Done by hand because engines differ on fractions longer than three
 * digits, which the host writes for nanosecond instants.
 */
export function parseInstantMs(text: string | null | undefined): number {
  if (typeof text !== 'string') return NaN;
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

/** The clock the page compares record times with. */
export function nowMs(): number {
  return Date.now();
}
