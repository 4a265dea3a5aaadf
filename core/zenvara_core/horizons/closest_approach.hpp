#pragma once
// The closest approach of a spacecraft to a body, searched in two passes:
// hourly over the whole window, then by the minute around the hourly minimum.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include <asio/awaitable.hpp>

#include "zenvara_core/horizons/client.hpp"
#include "zenvara_core/horizons/horizons_error.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::horizons {

struct ClosestApproach {
  time::Instant instant;
  double distance_km = 0.0;

  bool operator==(const ClosestApproach&) const = default;
};

/// Labels of the two passes' samples; they are never stored.
inline constexpr const char* kCoarseApproachKey = "approach-coarse";
inline constexpr const char* kFineApproachKey = "approach-fine";

/// The sample nearest the query's centre (smallest x² + y² + z²); the earlier
/// one wins a tie. Nothing for an empty list.
std::optional<std::size_t> nearest_sample(std::span<const TrajectoryPoint> samples);

/// The closest approach of spacecraft `naif_id` to body `target` within
/// [start, stop], asked of `client`: an hourly pass over the window, then a
/// pass by the minute ±1 hour around the nearest hourly sample. Nothing when
/// either pass has no samples.
asio::awaitable<std::expected<std::optional<ClosestApproach>, HorizonsError>> fetch_closest_approach(
    const HorizonsClient& client, std::int32_t naif_id, std::int32_t target, time::Instant start, time::Instant stop);

}  // namespace zenvara_core::horizons
