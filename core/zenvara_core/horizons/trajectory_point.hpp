#pragma once
// One state-vector sample of a trajectory and its JSON form.

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::horizons {

/// The key of a series: one text shared by every sample of the series, so a
/// key is stored once per series however many samples carry it. Compares and
/// reads like the text it holds.
class SeriesKey {
 public:
  SeriesKey() = default;
  SeriesKey(std::string_view key) : text_(std::make_shared<const std::string>(key)) {}
  SeriesKey(const std::string& key) : SeriesKey(std::string_view(key)) {}
  SeriesKey(const char* key) : SeriesKey(std::string_view(key)) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const SeriesKey& a, const SeriesKey& b) { return a.view() == b.view(); }
  friend bool operator==(const SeriesKey& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SeriesKey& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SeriesKey& a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SeriesKey& key);

 private:
  std::shared_ptr<const std::string> text_;
};

/// One row of a Horizons vector table: position (km) and velocity (km/s)
/// relative to the query's centre, with the derived figures.
struct TrajectoryPoint {
  /// Key of the series (service/series_key.hpp): a mission's id, "{id}-moon",
  /// "{id}-flight" or an approach-search label. Written as "mission_id" in JSON.
  SeriesKey series_key;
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
