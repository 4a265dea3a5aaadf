/*
 * Computes repeatable positions and velocities for the Sun, planets, Moon and spacecraft without
 * real ephemeris data. A query enters through state, which takes the path from unshifted_state and
 * adds the offsets set for body and centre. That path is a flyby when an approach is known for the
 * pair, an Earth-centred ellipse for a spacecraft seen from the Earth, and otherwise the
 * difference of two Sun-centred states. Spacecraft ellipses come from a hash of the id and the
 * launch time, so they need no storage. Spans are kept and handed back but do not limit state.
 */
#include "standin/ephemeris.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

namespace standin {
namespace {

using zenvara_core::time::Instant;
using days_d = std::chrono::duration<double, std::ratio<86400>>;

constexpr double kAuKm = 149'597'870.7;
constexpr double kGmSunKm3S2 = 1.32712440018e11;
constexpr double kGmEarthKm3S2 = 398'600.435436;
constexpr std::int32_t kSun = 10;
constexpr std::int32_t kEarth = 399;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The epoch is noon, and sys_days gives midnight, hence the twelve hours. It is used as a UTC
// instant.
Instant j2000() {
  return Instant(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1)) + std::chrono::hours(12);
}

// The radius is that of the orbit, not of the body, and is measured from the parent, as the other
// orbit values are.
struct NaturalBody {
  std::int32_t naif;
  std::string_view name;
  std::int32_t parent;
  double radius_km;
  double period_days;
  double longitude_at_j2000_deg;
  double inclination_deg;
};

// Circular orbits with the bodies' real sizes, periods and mean longitudes
// at J2000: close enough for a plot, and cheap.
constexpr std::array kNaturalBodies = {
    NaturalBody{199, "Mercury", kSun, 0.38710 * kAuKm, 87.9691, 252.25, 7.00},
    NaturalBody{299, "Venus", kSun, 0.72333 * kAuKm, 224.701, 181.98, 3.39},
    NaturalBody{kEarth, "Earth", kSun, 1.0 * kAuKm, 365.25, 100.46, 0.0},
    NaturalBody{499, "Mars", kSun, 1.52368 * kAuKm, 686.980, 355.45, 1.85},
    NaturalBody{599, "Jupiter", kSun, 5.20260 * kAuKm, 4332.59, 34.40, 1.30},
    NaturalBody{699, "Saturn", kSun, 9.55491 * kAuKm, 10759.22, 49.94, 2.49},
    NaturalBody{799, "Uranus", kSun, 19.2184 * kAuKm, 30688.5, 313.23, 0.77},
    NaturalBody{899, "Neptune", kSun, 30.1104 * kAuKm, 60182.0, 304.88, 1.77},
    NaturalBody{301, "Moon", kEarth, 384'400.0, 27.321661, 218.32, 5.145},
};

// Gives null for an id outside the table, the Sun included, so callers handle the Sun first. A
// found pointer refers to constant storage and stays valid.
const NaturalBody* natural_body(std::int32_t naif) {
  auto it = std::find_if(kNaturalBodies.begin(), kNaturalBodies.end(),
                         [&](const NaturalBody& b) { return b.naif == naif; });
  return it == kNaturalBodies.end() ? nullptr : &*it;
}

Orbit circular_orbit(const NaturalBody& body) {
  Orbit orbit;
  orbit.semi_major_axis_km = body.radius_km;
  orbit.inclination_rad = radians(body.inclination_deg);
  orbit.period = days_d(body.period_days);
  // On a circle from the node, the mean longitude is the angle since periapsis.
  orbit.periapsis_time =
      j2000() - std::chrono::duration_cast<std::chrono::nanoseconds>(orbit.period * (body.longitude_at_j2000_deg / 360.0));
  return orbit;
}

// splitmix64: spreads neighbouring ids over unrelated values.
std::uint64_t mix(std::uint64_t x) {
  // The arithmetic must stay unsigned, where overflow wraps; in a signed type it would be
  // undefined.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A negative id wraps to a large unsigned value, so -5 and 5 are hashed as different numbers.
std::uint64_t body_hash(std::int32_t naif) { return mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(naif))); }

// Turns the two apsis distances into size and shape: 6700 and 380000 km give a semi-major axis of
// 193350 km and an eccentricity of about 0.965. The periapsis must not exceed the apoapsis, or the
// eccentricity turns negative. Shifted parts of the hash give an inclination of 0 to 11 degrees
// and two angles of 0 to 359.
Orbit ellipse(double periapsis_km, double apoapsis_km, double gm, std::uint64_t h, Instant periapsis_time) {
  Orbit orbit;
  orbit.semi_major_axis_km = (periapsis_km + apoapsis_km) / 2.0;
  orbit.eccentricity = (apoapsis_km - periapsis_km) / (apoapsis_km + periapsis_km);
  orbit.inclination_rad = radians(static_cast<double>((h >> 28) % 12));
  orbit.ascending_node_rad = radians(static_cast<double>((h >> 36) % 360));
  orbit.periapsis_argument_rad = radians(static_cast<double>((h >> 45) % 360));
  // The period follows from the axis and the central body's gravity, so gm must belong to the body
  // the distances are measured from.
  orbit.period = orbital_period(orbit.semi_major_axis_km, gm);
  orbit.periapsis_time = periapsis_time;
  return orbit;
}

}  // namespace

// Approaches are taken from the whole mission list, while the loop fills names, launches and spans
// from the first mission of each id.
Ephemeris::Ephemeris(std::span<const zenvara_core::models::Mission> missions)
    : approaches_(known_approaches(missions)) {
  for (const auto& mission : missions) {
    if (spacecraft_names_.contains(mission.naif_id)) continue;  // the first mission of an id wins
    spacecraft_names_[mission.naif_id] = mission.name + " (spacecraft)";
    launches_utc_[mission.naif_id] = mission.launch_date;
    // The start is rounded down to a whole second after the change to TDB, so it lies less than a
    // second before the launch, never after it.
    spans_[mission.naif_id] = EphemerisSpan{
        .first_tdb = std::chrono::floor<std::chrono::seconds>(mission.launch_date + kTdbMinusUtc),
        .last_tdb = std::nullopt,
    };
  }
}

// Fixed bodies are looked up before missions, so a mission cannot rename them. An id found nowhere
// still gets a name, and its sign decides between spacecraft and body.
std::string Ephemeris::body_name(std::int32_t body) const {
  if (body == kSun) return "Sun";
  if (const NaturalBody* natural = natural_body(body)) return std::string(natural->name);
  if (auto it = spacecraft_names_.find(body); it != spacecraft_names_.end()) return it->second;
  return body < 0 ? fmt::format("Spacecraft {} (spacecraft)", body) : fmt::format("Body {}", body);
}

// A body without a stored span gets a default-constructed one rather than an error.
EphemerisSpan Ephemeris::span(std::int32_t body) const {
  auto it = spans_.find(body);
  return it == spans_.end() ? EphemerisSpan{} : it->second;
}

void Ephemeris::set_span(std::int32_t body, EphemerisSpan span) { spans_[body] = span; }

// A zero offset removes the entry, so clearing an offset leaves the same state as never having set
// one.
void Ephemeris::set_offset(std::int32_t body, Vec3 offset_km) {
  if (offset_km.x == 0.0 && offset_km.y == 0.0 && offset_km.z == 0.0) {
    offsets_.erase(body);
  } else {
    offsets_[body] = offset_km;
  }
}

Vec3 Ephemeris::offset(std::int32_t body) const {
  auto it = offsets_.find(body);
  return it == offsets_.end() ? Vec3{} : it->second;
}

Orbit Ephemeris::geocentric_orbit(std::int32_t body) const {
  // From near the Earth out to about the Moon's distance: the shape of a
  // translunar trip, starting at perigee at launch.
  const std::uint64_t h = body_hash(body);
  // The perigee falls between 6700 and 9699 km and the apogee between 380000 and 419999 km, both
  // from the Earth's centre.
  const double perigee_km = 6'700.0 + static_cast<double>(h % 3'000);
  const double apogee_km = 380'000.0 + static_cast<double>((h >> 12) % 40'000);
  auto launch = launches_utc_.find(body);
  // With no launch on record, the perigee is placed at J2000, so an unknown id still gets a fixed
  // path.
  return ellipse(perigee_km, apogee_km, kGmEarthKm3S2, h, launch == launches_utc_.end() ? j2000() : launch->second);
}

Orbit Ephemeris::heliocentric_orbit(std::int32_t body) const {
  // Between about the Earth's distance and the asteroid belt or Jupiter.
  const std::uint64_t h = body_hash(body);
  // The ranges are 0.70 to 1.19 au here and 1.30 to 5.49 au for the aphelion. They do not overlap,
  // which keeps the eccentricity positive.
  const double perihelion_km = (0.70 + static_cast<double>(h % 50) / 100.0) * kAuKm;
  const double aphelion_km = (1.30 + static_cast<double>((h >> 12) % 420) / 100.0) * kAuKm;
  auto launch = launches_utc_.find(body);
  return ellipse(perihelion_km, aphelion_km, kGmSunKm3S2, h, launch == launches_utc_.end() ? j2000() : launch->second);
}

// A moon's orbit is relative to its parent, so the parent's state is added by a recursive call,
// which ends because the parents lead to the Sun. An id outside the table, whatever its sign, gets
// the hashed ellipse.
StateVector Ephemeris::heliocentric_state(std::int32_t body, Instant at_utc) const {
  if (body == kSun) return {};
  if (const NaturalBody* natural = natural_body(body)) {
    const StateVector local = orbit_state(circular_orbit(*natural), at_utc);
    return natural->parent == kSun ? local : heliocentric_state(natural->parent, at_utc) + local;
  }
  return orbit_state(heliocentric_orbit(body), at_utc);
}

const KnownApproach* Ephemeris::approach_near(std::int32_t body, std::int32_t centre, Instant at_utc) const {
  // With several approaches to one body, each instant belongs to the nearest
  // one, so that every approach is the minimum of its own stretch of path.
  const KnownApproach* best = nullptr;
  for (const auto& approach : approaches_) {
    if (approach.naif_id != body || approach.target != centre) continue;
    // The comparison is strict, so a tie keeps the approach listed first. With approaches on days
    // 10 and 30, day 19 uses the first and day 21 the second.
    if (best == nullptr || std::chrono::abs(approach.closest_utc - at_utc) < std::chrono::abs(best->closest_utc - at_utc)) {
      best = &approach;
    }
  }
  return best;
}

StateVector Ephemeris::state(std::int32_t body, std::int32_t centre, Instant at_utc) const {
  if (body == centre) return {};
  StateVector shifted = unshifted_state(body, centre, at_utc);
  // Moving the centre shifts what is seen from it the opposite way: offsets of 100 km for the body
  // and 40 km for the centre along x add 60 km. The velocity is left alone.
  shifted.position_km = shifted.position_km + offset(body) - offset(centre);
  return shifted;
}

StateVector Ephemeris::unshifted_state(std::int32_t body, std::int32_t centre, Instant at_utc) const {
  // Tested first, so the known distance wins over the ellipses. Once a pair has an approach, all
  // its instants follow a flyby, however far from the closest time.
  if (const KnownApproach* approach = approach_near(body, centre, at_utc)) {
    // Mixing in the centre gives one spacecraft a different hash for each body it passes, and the
    // same pair the same direction on each call.
    const std::uint64_t h = mix(body_hash(body) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(centre)));
    const Flyby flyby{
        .closest_utc = approach->closest_utc,
        .distance_km = approach->distance_km,
        .speed_km_s = kApproachSpeedKmS,
        .direction_rad = radians(static_cast<double>(h % 360)),
        .tilt_rad = radians(static_cast<double>((h >> 20) % 20)),
    };
    return flyby_state(flyby, at_utc);
  }
  const bool spacecraft = body < 0;
  // This must come before the general case, which would place the spacecraft on its ellipse around
  // the Sun instead of near the Earth.
  if (spacecraft && centre == kEarth) return orbit_state(geocentric_orbit(body), at_utc);
  // The Sun's own state is zero, so a query centred on the Sun needs no case of its own.
  return heliocentric_state(body, at_utc) - heliocentric_state(centre, at_utc);
}

}  // namespace standin
