#pragma once
// One state-vector sample of a trajectory and its JSON form.

#include <optional>
#include <span>
#include <string>

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::horizons {

/// One row of a Horizons vector table: position (km) and velocity (km/s)
/// relative to the query's centre, with the derived figures.
struct TrajectoryPoint {
  /// Key of the series: a mission's id, "{id}-moon" or an approach-search label.
  std::string mission_id;
  /// UTC: the table's TDB time minus 69.184 s.
  time::Instant timestamp{};
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double vx = 0.0;
  double vy = 0.0;
  double vz = 0.0;
  /// Distance from the centre for Earth-centred queries; 0.0 otherwise.
  double distance_earth_km = 0.0;
  /// Never filled by the trajectory service.
  std::optional<double> distance_target_km;
  double speed_km_s = 0.0;
  /// Change of speed since the previous sample, per second; none for the first.
  std::optional<double> acceleration_km_s2;

  bool operator==(const TrajectoryPoint&) const = default;
};

/// Writes one sample as a JSON object with all twelve keys in field order:
/// timestamp as RFC 3339 UTC, numbers in shortest round-trip form, non-finite
/// numbers and absent options as null.
void write_json(json::Writer& writer, const TrajectoryPoint& point);

/// A JSON array of samples, in order (compact when indent is 0).
std::string to_json(std::span<const TrajectoryPoint> points, int indent = 0);

}  // namespace zenvara_core::horizons
