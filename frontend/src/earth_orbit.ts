// Where the Earth is, seen from the Sun: the mean Keplerian elements of the
// Earth-Moon barycentre with their secular rates (the low-precision set
// published for 1800-2050, good to about an arc-minute there). The Earth
// itself sits at most 4,700 km from the barycentre, under 0.02 s of light
// time, so the barycentre stands in for it.

/** One astronomical unit in km. */
export const AU_KM = 149597870.7;

// Horizons writes TDB and the page holds UTC; the one fixed offset the
// whole system uses is enough here (the Earth moves 2,000 km in 69 s).
const TDB_MINUS_UTC_MS = 69184;
const J2000_TDB_MS = Date.UTC(2000, 0, 1, 12, 0, 0);
const DAYS_PER_CENTURY = 36525;
const DEG = Math.PI / 180;

// Value at J2000 and rate per Julian century, mean ecliptic and equinox of J2000.
const SEMI_MAJOR_AU = [1.00000261, 0.00000562];
const ECCENTRICITY = [0.01671123, -0.00004392];
const INCLINATION_DEG = [-0.00001531, -0.01294668];
const MEAN_LONGITUDE_DEG = [100.46457166, 35999.37244981];
const PERIHELION_LONGITUDE_DEG = [102.93768193, 0.32327364];
// The ascending node's longitude is 0 by the ecliptic's own definition.

/** Solves Kepler's equation E - e sin E = M (radians) by Newton steps. */
export function eccentricAnomaly(meanAnomalyRad: number, e: number): number {
  let E = meanAnomalyRad + e * Math.sin(meanAnomalyRad);
  for (let k = 0; k < 10; k++) {
    const dE = (E - e * Math.sin(E) - meanAnomalyRad) / (1 - e * Math.cos(E));
    E -= dE;
    if (Math.abs(dE) < 1e-14) break;
  }
  return E;
}

/**
 * Earth's position relative to the Sun's centre at a UTC instant (epoch
 * ms), in km, axes of the ecliptic and equinox of J2000: the frame in which
 * Horizons answers Sun-centred vector queries by default.
 */
export function earthHeliocentricKm(utcMs: number): [number, number, number] {
  const T = (utcMs + TDB_MINUS_UTC_MS - J2000_TDB_MS) / 86400000 / DAYS_PER_CENTURY;
  const at = ([v0, rate]: number[]): number => v0! + rate! * T;
  const a = at(SEMI_MAJOR_AU) * AU_KM;
  const e = at(ECCENTRICITY);
  const inc = at(INCLINATION_DEG) * DEG;
  const varpi = at(PERIHELION_LONGITUDE_DEG) * DEG;
  const M = (at(MEAN_LONGITUDE_DEG) - at(PERIHELION_LONGITUDE_DEG)) * DEG;
  // Whole turns carry no information and cost precision in the solver.
  const Mwrapped = M - 2 * Math.PI * Math.round(M / (2 * Math.PI));
  const E = eccentricAnomaly(Mwrapped, e);
  // In the orbit's own plane, x towards perihelion.
  const xp = a * (Math.cos(E) - e);
  const yp = a * Math.sqrt(1 - e * e) * Math.sin(E);
  // Node at 0: the argument of perihelion is the perihelion's longitude.
  const cw = Math.cos(varpi);
  const sw = Math.sin(varpi);
  const ci = Math.cos(inc);
  const si = Math.sin(inc);
  return [cw * xp - sw * yp, (sw * xp + cw * yp) * ci, (sw * xp + cw * yp) * si];
}
