#pragma once
// The JSON answer of the Horizons API and the samples made from it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zenvara_core/horizons/horizons_error.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"

namespace zenvara_core::horizons {

/// Largest answer body accepted (5 MiB), declared or received; exactly this is fine.
inline constexpr std::uint64_t kMaxResponseBytes = 5'242'880;

/// The object the API answers with. Absent and null keys are both none;
/// other keys are ignored.
struct HorizonsResponse {
  /// Horizons' output text, holding the vector table.
  std::optional<std::string> result;
  /// Present when Horizons reports a failure.
  std::optional<std::string> message;
};

/// Reads the answer body. The whole document must be valid JSON, an object,
/// with `result` and `message` each a string or null and neither given
/// twice. The error is the JSON reader's text.
std::expected<HorizonsResponse, std::string> parse_horizons_response(std::string_view body);

/// The `result` text of an answer body: `Parse` "JSON parse error: …" for a
/// body that does not read, `Api` with the `message` when there is one
/// (whatever `result` holds), `Parse` "No 'result' field in response" when
/// there is no `result`.
std::expected<std::string, HorizonsError> result_from_response(std::string_view body);

/// The samples of a result text for a query with `center`: the vector table
/// parsed, `distance_earth_km` set for Earth-centred queries (centre code
/// containing "399") and `acceleration_km_s2` filled.
std::expected<std::vector<TrajectoryPoint>, HorizonsError> trajectory_from_result(
    std::string_view result, std::string_view series_key, std::string_view center);

}  // namespace zenvara_core::horizons
