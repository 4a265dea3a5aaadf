/*
 * Turns the catalogue's milestones into the list of approaches, in one pass that keeps their
 * order. A milestone must name a body and yield a time hint, from its date or from the launch plus
 * elapsed time; otherwise it adds no entry.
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
      // Elapsed times that land outside the instants' range are no hint.
      if (!hint && milestone.met_seconds && std::abs(*milestone.met_seconds) < 1e15) {
        // The bound above also turns away NaN, so this cast stays in range. With met_seconds 90.7
        // the hint is launch + 90 s and the approach launch + 5090 s.
        hint = zenvara_core::time::checked_add_seconds(mission.launch_date,
                                                       static_cast<std::int64_t>(std::trunc(*milestone.met_seconds)));
      }
      const auto closest = hint ? zenvara_core::time::checked_add(*hint, kApproachOffset) : std::nullopt;
      if (!closest) continue;
      out.push_back(KnownApproach{
          .mission_id = mission.id,
          .milestone = milestone.name,
          .naif_id = mission.naif_id,
          .target = *milestone.horizons_approach_naif,
          .closest_utc = *closest,
          .distance_km = kApproachDistanceKm,
      });
    }
  }
  return out;
}

}  // namespace standin
