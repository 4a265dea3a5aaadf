/*
 * Derives the closest approaches expected for a set of missions: each milestone that names an
 * approach body and has a usable time gives one entry, offset from that time by a fixed amount and
 * at a fixed distance.
 */
#include "standin/known_approach.hpp"

#include <cmath>
#include <optional>

namespace standin {

std::vector<KnownApproach> known_approaches(std::span<const zenvara_core::models::Mission> missions) {
  std::vector<KnownApproach> out;
  for (const auto& mission : missions) {
    for (const auto& milestone : mission.milestones) {
      if (!milestone.horizons_approach_naif) continue;
      std::optional<zenvara_core::time::Instant> hint = milestone.date;
      // Elapsed times beyond some thirty thousand years are no hint (and would
      // overflow the conversion).
      if (!hint && milestone.met_seconds && std::abs(*milestone.met_seconds) < 1e12) {
        // An explicit milestone date wins over this sum. Fractions are cut towards zero: 90.7
        // seconds after launch counts as 90.
        hint = mission.launch_date + std::chrono::seconds(static_cast<std::int64_t>(std::trunc(*milestone.met_seconds)));
      }
      if (!hint) continue;
      out.push_back(KnownApproach{
          .mission_id = mission.id,
          .milestone = milestone.name,
          .naif_id = mission.naif_id,
          .target = *milestone.horizons_approach_naif,
          .closest_utc = *hint + kApproachOffset,
          .distance_km = kApproachDistanceKm,
      });
    }
  }
  return out;
}

}  // namespace standin
