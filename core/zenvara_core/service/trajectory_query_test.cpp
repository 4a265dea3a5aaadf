#include "zenvara_core/service/trajectory_query.hpp"

#include <gtest/gtest.h>

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using models::MissionType;

models::Mission mission_of(MissionType type, time::Instant launch) {
  models::Mission mission;
  mission.id = "m";
  mission.mission_type = type;
  mission.launch_date = launch;
  return mission;
}

TEST(TrajectoryQuery, WindowsByMissionType) {
  const time::Instant now = sys_days{2026y / April / 5} + 12h + 30min + 15s + 250ms;
  struct Case {
    MissionType type;
    time::Instant launch;
    horizons::VectorQuery expected;
  };
  const time::Instant launched_two_days_ago = now - days{2};
  const time::Instant launched_twenty_days_ago = now - days{20};
  const Case cases[] = {
      {MissionType::crewed_lunar, launched_two_days_ago,
       {"500@399", launched_two_days_ago, now + days{1}, "1h"}},
      {MissionType::crewed_lunar, launched_twenty_days_ago,
       {"500@399", launched_twenty_days_ago, launched_twenty_days_ago + days{10}, "1h"}},
      {MissionType::interstellar, launched_twenty_days_ago, {"500@10", now - days{180}, now + days{180}, "7d"}},
      {MissionType::lagrange, launched_twenty_days_ago, {"500@399", now - days{15}, now + days{15}, "1d"}},
      {MissionType::planetary_orbit, launched_twenty_days_ago, {"500@10", now - days{45}, now + days{45}, "1d"}},
      {MissionType::flyby, launched_twenty_days_ago, {"500@10", now - days{45}, now + days{45}, "1d"}},
      {MissionType::heliocentric, launched_twenty_days_ago, {"500@10", now - days{45}, now + days{45}, "1d"}},
      {MissionType::kuiper_belt, launched_twenty_days_ago, {"500@10", now - days{45}, now + days{45}, "1d"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trajectory_query_params(mission_of(c.type, c.launch), now), c.expected)
        << static_cast<int>(c.type);
  }
}

TEST(TrajectoryQuery, CrewedLunarLaunchAheadGivesAnInvertedWindowUnchanged) {
  const time::Instant now = sys_days{2026y / April / 1};
  const auto query = trajectory_query_params(mission_of(MissionType::crewed_lunar, now + days{3}), now);
  EXPECT_EQ(query.start, now + days{3});
  EXPECT_EQ(query.stop, now + days{1});
}

}  // namespace
}  // namespace zenvara_core::service
