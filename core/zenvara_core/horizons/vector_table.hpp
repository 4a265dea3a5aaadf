#pragma once
// Reading the vector tables of Horizons (VEC_TABLE 2, three lines per row:
// date, position, velocity) into trajectory samples.

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "zenvara_core/horizons/horizons_error.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"

namespace zenvara_core::horizons {

/// The samples of the table between "$$SOE" and "$$EOE" of a Horizons result
/// text, in table order, each with `series_key`. Fills every field but
/// `acceleration_km_s2` and leaves `distance_earth_km` at 0.0. Without
/// "$$SOE", the first line holding "No ephemeris", "INPUT ERROR" or "Cannot
/// find" becomes an `Api` error. Any bad row fails the whole parse. Logs
/// "Parsed N trajectory points for ID" at info level on success.
std::expected<std::vector<TrajectoryPoint>, HorizonsError> parse_horizons_vectors(
    std::string_view text, std::string_view series_key);

/// The number after a two-character label ("X ", "VX") and an optional "=":
/// `extract_labeled_value(" X =-2.6E+05 Y = 1.3E+05", "X ")` is -2.6E+05.
/// The value ends at white space; exponents take E or e, inf/infinity/nan are
/// read in any letter case; a Fortran "D" exponent is not a number.
std::expected<double, HorizonsError> extract_labeled_value(std::string_view line, std::string_view label);

/// Sets each sample's `acceleration_km_s2` (from the second on) to the change
/// of `speed_km_s` since the previous sample divided by the whole seconds
/// between them (truncated toward zero); left alone when that is 0.
void compute_acceleration(std::span<TrajectoryPoint> points);

}  // namespace zenvara_core::horizons
