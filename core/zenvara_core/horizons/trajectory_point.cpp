/*
 * Writes trajectory samples as JSON, one object per sample, and prints series keys as plain text.
 * The array form hands each sample to the single-sample writer, so both forms share one layout.
 */
#include "zenvara_core/horizons/trajectory_point.hpp"

#include <ostream>

namespace zenvara_core::horizons {

std::ostream& operator<<(std::ostream& out, const SeriesKey& key) { return out << key.view(); }

void write_json(json::Writer& writer, const TrajectoryPoint& point) {
  writer.begin_object();
  writer.key("mission_id").string(point.series_key);
  writer.key("timestamp").instant(point.timestamp);
  writer.key("x").number(point.x);
  writer.key("y").number(point.y);
  writer.key("z").number(point.z);
  writer.key("vx").number(point.vx);
  writer.key("vy").number(point.vy);
  writer.key("vz").number(point.vz);
  writer.key("distance_earth_km").number(point.distance_earth_km);
  // The key is written even when the option is empty, as null, so the set of keys stays the same
  // for all samples.
  writer.key("distance_target_km").optional_number(point.distance_target_km);
  writer.key("speed_km_s").number(point.speed_km_s);
  writer.key("acceleration_km_s2").optional_number(point.acceleration_km_s2);
  writer.end_object();
}

std::string to_json(std::span<const TrajectoryPoint> points, int indent) {
  return json::array_text(points, indent, [](json::Writer& writer, const TrajectoryPoint& point) {
    write_json(writer, point);
  });
}

}  // namespace zenvara_core::horizons
