#pragma once
// The closest approaches the stand-in builds into its trajectories, one per
// catalogue milestone that names a body, so that a closest-approach search
// against it has a known answer.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/time/instant.hpp"

namespace standin {

/// How far after a milestone's date hint the known approach lies: inside the
/// ±3-day window a search covers, and off the hour and minute grids.
inline constexpr std::chrono::seconds kApproachOffset{1 * 3600 + 23 * 60 + 20};

/// Distance from the body's centre at the known approach.
inline constexpr double kApproachDistanceKm = 6543.0;

/// Speed relative to the body along the straight flyby path.
inline constexpr double kApproachSpeedKmS = 2.0;

struct KnownApproach {
  std::string mission_id;
  std::string milestone;
  std::int32_t naif_id = 0;  // the spacecraft
  std::int32_t target = 0;   // the body it passes
  zenvara_core::time::Instant closest_utc{};
  double distance_km = kApproachDistanceKm;

  bool operator==(const KnownApproach&) const = default;
};

/// One approach for every milestone with `horizons_approach_naif` and a date
/// hint (its `date`, else the launch plus `met_seconds` truncated to whole
/// seconds), whatever its status: at the hint plus `kApproachOffset`, at
/// `kApproachDistanceKm`. Catalogue order.
std::vector<KnownApproach> known_approaches(std::span<const zenvara_core::models::Mission> missions);

}  // namespace standin
