/*
 * Compares the JSON of trajectory samples with complete expected texts, so a change in key order,
 * number format or null handling fails here. The cases start from one shared sample and alter the
 * fields they are about.
 */
#include "zenvara_core/horizons/trajectory_point.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zenvara_core::horizons {
namespace {

// Leaves distance_target_km and acceleration_km_s2 unset, which the first test expects as null.
// The 5754.0 is there to show a whole number written without a fraction.
TrajectoryPoint artemis_sample() {
  TrajectoryPoint point;
  point.series_key = "artemis-2";
  point.timestamp = *time::parse_rfc3339("2026-04-02T11:59:59.816Z");
  point.x = -263341.110273838;
  point.y = 132700.0381048;
  point.z = 5754.0;
  point.vx = -0.2984412;
  point.vy = -0.5118;
  point.vz = -0.02218;
  point.distance_earth_km = 294847.5;
  point.speed_km_s = 0.1;
  return point;
}

TEST(TrajectoryPointJson, WritesAllTwelveKeysInOrder) {
  EXPECT_EQ(to_json(std::vector{artemis_sample()}),
            R"([{"mission_id":"artemis-2","timestamp":"2026-04-02T11:59:59.816Z","x":-263341.110273838,)"
            R"("y":132700.0381048,"z":5754,"vx":-0.2984412,"vy":-0.5118,"vz":-0.02218,"distance_earth_km":294847.5,)"
            R"("distance_target_km":null,"speed_km_s":0.1,"acceleration_km_s2":null}])");
}

TEST(TrajectoryPointJson, NonFiniteNumbersAreNullAndSetOptionsAreNumbers) {
  TrajectoryPoint point = artemis_sample();
  point.timestamp = *time::parse_rfc3339("2026-04-02T12:00:00Z");
  // JSON has no form for infinity or NaN, so both must come out as null.
  point.x = std::numeric_limits<double>::infinity();
  point.vy = std::nan("");
  point.acceleration_km_s2 = 1e-7;
  json::Writer writer;
  write_json(writer, point);
  EXPECT_EQ(writer.text(),
            R"({"mission_id":"artemis-2","timestamp":"2026-04-02T12:00:00Z","x":null,)"
            R"("y":132700.0381048,"z":5754,"vx":-0.2984412,"vy":null,"vz":-0.02218,"distance_earth_km":294847.5,)"
            R"("distance_target_km":null,"speed_km_s":0.1,"acceleration_km_s2":1e-07})");
}

// The braces make an empty span.
TEST(TrajectoryPointJson, EmptyListIsEmptyArray) { EXPECT_EQ(to_json({}), "[]"); }

}  // namespace
}  // namespace zenvara_core::horizons
