// The parts of the ephemeris library the page uses, in a module of their own
// so that the bundler keeps only these and loads them apart from the page.

import { Body, GeoMoon, HelioVector, RotateVector, Rotation_EQJ_ECL, type Vector } from 'astronomy-engine';

const ECLIPTIC = Rotation_EQJ_ECL();

/** Astronomical units, equatorial axes of J2000, turned to the mean ecliptic of J2000. */
function ecliptic(v: Vector): [number, number, number] {
  const e = RotateVector(ECLIPTIC, v);
  return [e.x, e.y, e.z];
}

/** A body's position relative to the Sun's centre, AU, ecliptic of J2000. */
export function heliocentricAu(name: keyof typeof Body, at: Date): [number, number, number] {
  return ecliptic(HelioVector(Body[name], at));
}

/** The Moon's position relative to the Earth's centre, AU, ecliptic of J2000. */
export function moonGeocentricAu(at: Date): [number, number, number] {
  return ecliptic(GeoMoon(at));
}
