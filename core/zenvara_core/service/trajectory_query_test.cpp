#include "zenvara_core/service/trajectory_query.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "standin/ephemeris.hpp"
#include "standin/horizons_request.hpp"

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

// The rows Horizons sends for a query, counted as the stand-in counts them:
// start, start + step, ... up to the stop, both ends sent in whole TDB seconds.
std::int64_t rows_of(const horizons::VectorQuery& query) {
  const auto tdb = [](time::Instant utc) { return floor<seconds>(utc + standin::kTdbMinusUtc); };
  standin::VectorRequest request;
  request.start_tdb = tdb(query.start);
  request.stop_tdb = tdb(query.stop);
  request.step = standin::parse_step(query.step).value();
  return static_cast<std::int64_t>(standin::row_times(request).value().size());
}

TEST(WholeFlightQuery, FarMissionsLaunchedOverNinetyDaysAgoFromLaunchToNow) {
  const time::Instant now = sys_days{2026y / April / 5} + 12h + 30min + 15s + 250ms;
  const time::Instant voyager_launch = sys_days{1977y / September / 5} + 12h + 56min;
  struct Case {
    const char* what;
    MissionType type;
    time::Instant launch;
    std::optional<horizons::VectorQuery> expected;
    std::int64_t rows;
  };
  const Case cases[] = {
      {"Voyager 1, launched 1977", MissionType::interstellar, voyager_launch,
       horizons::VectorQuery{"500@10", voyager_launch, now, "18d"}, 986},
      {"launched 100 days ago", MissionType::flyby, now - days{100},
       horizons::VectorQuery{"500@10", now - days{100}, now, "3h"}, 801},
      {"launched a second over 90 days ago", MissionType::kuiper_belt, now - days{90} - 1s,
       horizons::VectorQuery{"500@10", now - days{90} - 1s, now, "3h"}, 721},
      {"launched exactly 90 days ago", MissionType::planetary_orbit, now - days{90}, std::nullopt, 0},
      {"launched 89 days ago", MissionType::heliocentric, now - days{89}, std::nullopt, 0},
      {"not launched yet", MissionType::flyby, now + days{30}, std::nullopt, 0},
      {"tracked about the Earth", MissionType::lagrange, now - days{1000}, std::nullopt, 0},
      {"a crewed lunar flight", MissionType::crewed_lunar, now - days{1000}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto query = whole_flight_query(mission_of(c.type, c.launch), now);
    EXPECT_EQ(query, c.expected);
    if (query) {
      EXPECT_EQ(rows_of(*query), c.rows);
    }
  }
}

// Over spans from 90 days to three centuries, the step keeps the table under
// 1,000 rows, and the next finer step of its unit would not.
TEST(WholeFlightQuery, StepIsTheFinestUnderAThousandRows) {
  const time::Instant now = sys_days{2026y / December / 14} + 22h + 3min + 7s + 123ms;
  const auto finer = [](std::string step) {
    const std::int64_t count = std::stoll(step);
    return std::to_string(count - 1) + step.back();
  };
  int checked = 0;
  for (minutes span = hours{90 * 24 + 1}; span < days{300 * 366}; span = span * 21 / 20 + 7min) {
    const horizons::VectorQuery query{"500@10", now - span, now, whole_flight_step(span)};
    SCOPED_TRACE(query.step);
    ASSERT_LT(rows_of(query), 1000);
    ASSERT_GT(rows_of(query), 400);
    if (std::stoll(query.step) > 1) {
      auto finer_query = query;
      finer_query.step = finer(query.step);
      ASSERT_GE(rows_of(finer_query), 999);
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace zenvara_core::service
