#include "zenvara_core/service/trajectory_query.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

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

bool tracked_about_the_sun(const models::Mission& mission) {
  // The centre does not depend on the instant.
  return std::string_view(trajectory_query_params(mission, mission.launch_date).center) == kSunCentre;
}

std::optional<horizons::VectorQuery> whole_flight_query(const models::Mission& mission, time::Instant now) {
  if (!tracked_about_the_sun(mission) || now - mission.launch_date <= kWholeFlightAfter) return std::nullopt;
  return horizons::VectorQuery{kSunCentre, mission.launch_date, now, whole_flight_step(now - mission.launch_date)};
}

std::string whole_flight_step(std::chrono::nanoseconds span) {
  using std::chrono::ceil;
  using std::chrono::minutes;
  // Both ends are sent truncated to whole seconds, which can lengthen the
  // window by up to a second. A step longer than a 999th of that window
  // leaves at most 998 whole steps in it: 999 rows.
  constexpr std::int64_t kMostRows = kWholeFlightRowLimit - 1;
  const auto window = span + std::chrono::seconds{1};
  const std::int64_t step_minutes = ceil<minutes>(window).count() / kMostRows + 1;
  if (step_minutes <= 60) return fmt::format("{}m", step_minutes);
  if (step_minutes <= 1440) return fmt::format("{}h", (step_minutes + 59) / 60);
  return fmt::format("{}d", (step_minutes + 1439) / 1440);
}

}  // namespace zenvara_core::service
