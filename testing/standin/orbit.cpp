/*
 * Computes position and velocity directly from the time elapsed since a reference instant, with no
 * integration and no stored state, so instants can be asked for in any order. Ellipses are solved
 * in their own plane and then rotated into the reference frame; flybys are built from two
 * perpendicular unit vectors. The operators combine states component by component.
 */
#include "standin/orbit.hpp"

#include <cmath>
#include <numbers>

namespace standin {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double k, Vec3 v) { return {k * v.x, k * v.y, k * v.z}; }
double norm(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

StateVector operator+(const StateVector& a, const StateVector& b) {
  return {a.position_km + b.position_km, a.velocity_km_s + b.velocity_km_s};
}
StateVector operator-(const StateVector& a, const StateVector& b) {
  return {a.position_km - b.position_km, a.velocity_km_s - b.velocity_km_s};
}

namespace {

double seconds_between(zenvara_core::time::Instant from, zenvara_core::time::Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

// Rotates a vector of the orbital plane into the reference frame:
// Rz(node) * Rx(inclination) * Rz(periapsis argument).
Vec3 to_reference_frame(const Orbit& o, Vec3 v) {
  const double cw = std::cos(o.periapsis_argument_rad), sw = std::sin(o.periapsis_argument_rad);
  const double ci = std::cos(o.inclination_rad), si = std::sin(o.inclination_rad);
  const double cn = std::cos(o.ascending_node_rad), sn = std::sin(o.ascending_node_rad);
  const Vec3 a{cw * v.x - sw * v.y, sw * v.x + cw * v.y, v.z};
  const Vec3 b{a.x, ci * a.y - si * a.z, si * a.y + ci * a.z};
  return {cn * b.x - sn * b.y, sn * b.x + cn * b.y, b.z};
}

}  // namespace

StateVector orbit_state(const Orbit& orbit, zenvara_core::time::Instant at_utc) {
  constexpr double two_pi = 2.0 * std::numbers::pi;
  const double a = orbit.semi_major_axis_km;
  const double e = orbit.eccentricity;
  const double period_s = orbit.period.count();
  const double n = two_pi / period_s;

  // Reduce the elapsed time to one period first: over centuries the mean
  // anomaly would otherwise lose its precision.
  const double t = std::fmod(seconds_between(orbit.periapsis_time, at_utc), period_s);
  // fmod keeps the sign, so an instant before periapsis_time gives a negative anomaly, which marks
  // the same point as that value plus one full turn.
  const double mean_anomaly = n * t;
  // On a strongly stretched ellipse the mean anomaly can be a poor first guess, so Newton's method
  // starts from pi there.
  double eccentric = e < 0.8 ? mean_anomaly : std::numbers::pi;
  for (int i = 0; i < 50; ++i) {
    const double step = (eccentric - e * std::sin(eccentric) - mean_anomaly) / (1.0 - e * std::cos(eccentric));
    eccentric -= step;
    if (std::abs(step) < 1e-13) break;
  }
  const double b = a * std::sqrt(1.0 - e * e);
  const double ce = std::cos(eccentric), se = std::sin(eccentric);
  // Follows from differentiating M = E - e sin E. With e = 0.5, E = 0 at periapsis gives 2n and E
  // = pi at the far end gives n / 1.5, so the body moves fastest when nearest.
  const double eccentric_rate = n / (1.0 - e * ce);
  const Vec3 position{a * (ce - e), b * se, 0.0};
  const Vec3 velocity{-a * se * eccentric_rate, b * ce * eccentric_rate, 0.0};
  return {to_reference_frame(orbit, position), to_reference_frame(orbit, velocity)};
}

std::chrono::duration<double> orbital_period(double semi_major_axis_km, double gm_km3_s2) {
  const double a = semi_major_axis_km;
  return std::chrono::duration<double>(2.0 * std::numbers::pi * std::sqrt(a * a * a / gm_km3_s2));
}

StateVector flyby_state(const Flyby& flyby, zenvara_core::time::Instant at_utc) {
  // `toward` points at the closest point; `along` is the direction of travel,
  // perpendicular to it, so |r|^2 = d^2 + (v t)^2 is smallest at t = 0.
  const double cd = std::cos(flyby.direction_rad), sd = std::sin(flyby.direction_rad);
  const double ct = std::cos(flyby.tilt_rad), st = std::sin(flyby.tilt_rad);
  const Vec3 toward{cd, sd, 0.0};
  const Vec3 along{-sd * ct, cd * ct, st};
  const double t = seconds_between(flyby.closest_utc, at_utc);
  const Vec3 velocity = flyby.speed_km_s * along;
  // Before closest_utc t is negative and the body is still approaching. With 6543 km and 2 km/s,
  // 1000 s on either side gives sqrt(6543^2 + 2000^2), about 6842 km.
  return {flyby.distance_km * toward + t * velocity, velocity};
}

}  // namespace standin
