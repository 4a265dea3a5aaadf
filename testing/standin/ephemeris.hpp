#pragma once
// The stand-in's solar system. Natural bodies move on circles (the planets
// about the Sun, the Moon about the Earth); a spacecraft moves on an ellipse
// derived from its NAIF id, about the Earth when the Earth is the centre and
// about the Sun otherwise; where a catalogue milestone names a body, the
// spacecraft passes that body on a straight line at a known instant.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "standin/known_approach.hpp"
#include "standin/orbit.hpp"
#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/time/instant.hpp"

namespace standin {

/// TDB = UTC + 69.184 s, the one offset the stand-in uses, as the real
/// service's readers expect.
inline constexpr std::chrono::milliseconds kTdbMinusUtc{69'184};

/// The TDB instants a body's ephemeris covers; an end left open is unbounded.
struct EphemerisSpan {
  std::optional<zenvara_core::time::Instant> first_tdb;
  std::optional<zenvara_core::time::Instant> last_tdb;
};

class Ephemeris {
 public:
  /// Spacecraft names, launch instants and known approaches come from the
  /// catalogue: a spacecraft's ephemeris starts at its mission's launch
  /// (converted to TDB and truncated to the whole second) and has no end.
  explicit Ephemeris(std::span<const zenvara_core::models::Mission> missions);

  /// State of `body` relative to the centre of `centre` at `at_utc`, with
  /// the offsets of both applied.
  StateVector state(std::int32_t body, std::int32_t centre, zenvara_core::time::Instant at_utc) const;

  /// The name a table header gives the body: "Moon", "Artemis II (spacecraft)".
  std::string body_name(std::int32_t body) const;

  EphemerisSpan span(std::int32_t body) const;
  /// Replaces the span of one body (for tests of the range handling).
  void set_span(std::int32_t body, EphemerisSpan span);

  /// Moves every position of `body` by a fixed vector from now on, as a
  /// course change would; its velocity stays. Zero: back on its own path.
  void set_offset(std::int32_t body, Vec3 offset_km);

  const std::vector<KnownApproach>& approaches() const { return approaches_; }

  /// The Earth-centred and Sun-centred ellipses of a spacecraft.
  Orbit geocentric_orbit(std::int32_t body) const;
  Orbit heliocentric_orbit(std::int32_t body) const;

 private:
  StateVector unshifted_state(std::int32_t body, std::int32_t centre, zenvara_core::time::Instant at_utc) const;
  StateVector heliocentric_state(std::int32_t body, zenvara_core::time::Instant at_utc) const;
  Vec3 offset(std::int32_t body) const;
  const KnownApproach* approach_near(std::int32_t body, std::int32_t centre, zenvara_core::time::Instant at_utc) const;

  std::map<std::int32_t, std::string> spacecraft_names_;
  std::map<std::int32_t, zenvara_core::time::Instant> launches_utc_;
  std::map<std::int32_t, EphemerisSpan> spans_;
  std::map<std::int32_t, Vec3> offsets_;
  std::vector<KnownApproach> approaches_;
};

}  // namespace standin
