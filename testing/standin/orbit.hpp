#pragma once
// The simple motions the stand-in draws its state vectors from: Keplerian
// ellipses (circles being the case e = 0) and straight-line flybys.

#include <chrono>

#include "zenvara_core/time/instant.hpp"

namespace standin {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(double k, Vec3 v);
double norm(Vec3 v);

/// Position in km and velocity in km/s relative to some centre.
struct StateVector {
  Vec3 position_km;
  Vec3 velocity_km_s;
};

StateVector operator+(const StateVector& a, const StateVector& b);
StateVector operator-(const StateVector& a, const StateVector& b);

/// A Keplerian ellipse about a centre. Angles in radians.
struct Orbit {
  double semi_major_axis_km = 0.0;
  double eccentricity = 0.0;
  double inclination_rad = 0.0;
  double ascending_node_rad = 0.0;
  double periapsis_argument_rad = 0.0;
  std::chrono::duration<double> period{1.0};
  /// An instant at which the body passes its periapsis.
  zenvara_core::time::Instant periapsis_time{};
};

/// State on the ellipse at `at_utc` (Kepler's equation solved by Newton's method).
StateVector orbit_state(const Orbit& orbit, zenvara_core::time::Instant at_utc);

/// Period of an orbit with this semi-major axis about a body with this
/// gravitational parameter (Kepler's third law).
std::chrono::duration<double> orbital_period(double semi_major_axis_km, double gm_km3_s2);

/// A straight line past a centre, nearest to it at `closest_utc`, where it is
/// `distance_km` away; the distance grows symmetrically on both sides.
struct Flyby {
  zenvara_core::time::Instant closest_utc{};
  double distance_km = 0.0;
  double speed_km_s = 0.0;
  /// Direction of the closest point in the x-y plane, and the tilt of the
  /// path out of that plane.
  double direction_rad = 0.0;
  double tilt_rad = 0.0;
};

StateVector flyby_state(const Flyby& flyby, zenvara_core::time::Instant at_utc);

}  // namespace standin
