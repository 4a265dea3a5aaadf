#include "zenvara_core/service/trajectory_query.hpp"

#include <algorithm>

namespace zenvara_core::service {
namespace {

using std::chrono::days;

horizons::VectorQuery around_now(const char* center, time::Instant now, days half_width, const char* step) {
  return horizons::VectorQuery{center, now - half_width, now + half_width, step};
}

}  // namespace

horizons::VectorQuery trajectory_query_params(const models::Mission& mission, time::Instant now) {
  using models::MissionType;
  switch (mission.mission_type) {
    case MissionType::crewed_lunar:
      // A launch more than a day ahead gives a stop before the start; Horizons
      // refuses that and the refusal is logged like any failed fetch.
      // Ten days after a launch near the last instant do not exist; they
      // would be later than now + 1 day all the same.
      return horizons::VectorQuery{kEarthCentre, mission.launch_date,
                             std::min(time::checked_add(mission.launch_date, days{10}).value_or(time::kLatest),
                                      now + days{1}),
                             "1h"};
    case MissionType::interstellar:
      return around_now(kSunCentre, now, days{180}, "7d");
    case MissionType::lagrange:
      return around_now(kEarthCentre, now, days{15}, "1d");
    case MissionType::planetary_orbit:
    case MissionType::flyby:
    case MissionType::heliocentric:
    case MissionType::kuiper_belt:
      break;
  }
  return around_now(kSunCentre, now, days{45}, "1d");
}

}  // namespace zenvara_core::service
