#include "standin/horizons_answer.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/ephemeris.hpp"
#include "standin/horizons_request.hpp"
#include "standin/known_approach.hpp"
#include "test_support/vector_query.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/horizons/vector_table.hpp"
#include "zenvara_core/http/client.hpp"

namespace standin {
namespace {

using namespace std::chrono_literals;
using zenvara_core::time::Instant;
namespace models = zenvara_core::models;

// The parse result is dereferenced unchecked, so the text must be a valid RFC 3339 time; use it
// with literals.
Instant utc(std::string_view rfc3339) { return *zenvara_core::time::parse_rfc3339(rfc3339); }

// A small catalogue: a spacecraft launched 2026-04-01T22:35:12Z whose flyby
// of the Moon is dated, one placed only by elapsed time, and one without a hint.
std::vector<models::Mission> test_missions() {
  models::Mission craft;
  craft.id = "test-craft";
  craft.name = "Test Craft";
  craft.naif_id = -1024;
  craft.dsn_target_name = "TC";
  craft.launch_date = utc("2026-04-01T22:35:12Z");
  craft.milestones.push_back({.name = "Lunar Flyby", .description = "", .met_seconds = std::nullopt,
                              .date = utc("2026-04-06T17:45:00Z"), .status = models::MilestoneStatus::upcoming,
                              .notify = true, .horizons_approach_naif = 301});
  // With no date, this milestone is placed by its elapsed time. The fraction in 1.9 s is there to
  // show truncation: the hint becomes launch + 1 s, not launch + 2 s.
  craft.milestones.push_back({.name = "Early Pass", .description = "", .met_seconds = 1.9, .date = std::nullopt,
                              .status = models::MilestoneStatus::completed, .notify = false,
                              .horizons_approach_naif = 499});
  craft.milestones.push_back({.name = "Unplaced", .description = "", .met_seconds = std::nullopt, .date = std::nullopt,
                              .status = models::MilestoneStatus::upcoming, .notify = false,
                              .horizons_approach_naif = 399});
  return {craft};
}

// The query exactly as the trajectory service writes it, encoded.
std::string vector_query(std::int32_t body, std::string centre, Instant start_utc, Instant stop_utc, std::string step) {
  // The helper takes UTC instants but the query carries whole TDB seconds, so up to a second is
  // lost: 12:00:00 UTC becomes 12:01:09.184 TDB and is written as 12:01:09.
  return zenvara_core::http::encode_query(
      test_support::vector_query(body, std::move(centre), start_utc, stop_utc, std::move(step)));
}

// Passes on the error of whichever stage fails first. A refusal or a missing-ephemeris text
// therefore surfaces here as a HorizonsError, which the tests below inspect by kind and text.
std::expected<std::vector<zenvara_core::horizons::TrajectoryPoint>, zenvara_core::horizons::HorizonsError> read_points(
    const Answer& answer, std::string_view centre) {
  auto result = zenvara_core::horizons::result_from_response(answer.body);
  if (!result) return std::unexpected(result.error());
  return zenvara_core::horizons::trajectory_from_result(*result, "test", centre);
}

double distance_km(const zenvara_core::horizons::TrajectoryPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// The earliest sample nearest the centre, as the closest-approach search picks it.
const zenvara_core::horizons::TrajectoryPoint& nearest(const std::vector<zenvara_core::horizons::TrajectoryPoint>& points) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (distance_km(points[i]) < distance_km(points[best])) best = i;
  }
  return points[best];
}

// The refused cases each break a different rule: a day that the month lacks, an hour above 23, an
// opening quote without its partner, text that is no date, and trailing text after a complete
// time.
TEST(HorizonsRequest, ReadsTheTimeFormsOfTheApi) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> instant;
  } cases[] = {
      {"'2026-04-02 12:01:09'", "2026-04-02T12:01:09Z"},
      {"2026-04-02 12:01:09", "2026-04-02T12:01:09Z"},
      {"2026-Apr-02 12:01", "2026-04-02T12:01:00Z"},
      {"'2026-APR-02 12:01:09.25'", "2026-04-02T12:01:09.25Z"},
      {"2026-04-02", "2026-04-02T00:00:00Z"},
      {"2026-02-30 00:00", std::nullopt},
      {"2026-04-02 24:00", std::nullopt},
      {"'2026-04-02 12:01:09", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-04-02 12:01:09 UTC", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_request_time(c.text);
    if (c.instant) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, utc(*c.instant)) << c.text;
    } else {
      EXPECT_FALSE(parsed) << c.text;
    }
  }
}

// A step is either a length or a number of intervals, and the other member stays zero: "7d" gives
// 10080 minutes and 0 intervals, "24" gives 0 minutes and 24 intervals.
TEST(HorizonsRequest, ReadsStepsInMinutesHoursDaysAndIntervals) {
  struct Case {
    std::string_view text;
    std::chrono::minutes length;
    std::int64_t intervals;
  } cases[] = {
      {"1m", 1min, 0}, {"'10 min'", 10min, 0}, {"1h", 60min, 0}, {"2 hours", 120min, 0},
      {"1d", 1440min, 0}, {"7d", 7 * 1440min, 0}, {"24", 0min, 24},
  };
  for (const auto& c : cases) {
    auto step = parse_step(c.text);
    ASSERT_TRUE(step) << c.text;
    EXPECT_EQ(step->length, c.length) << c.text;
    EXPECT_EQ(step->intervals, c.intervals) << c.text;
  }
  // Units are compared whole, so "1mo" is not read as one minute. "1.5h" fails because the digits
  // end at the point and ".5h" is no unit; "-1d" and "h" have no leading digits at all.
  for (std::string_view bad : {"", "0h", "h", "1y", "1mo", "-1d", "1.5h"}) EXPECT_FALSE(parse_step(bad)) << bad;
}

// With a step length, the count is the number of whole steps in the window plus one for the start:
// 240 h by 1 h gives 241 rows, and 2 h less 1 s gives 1 + 1 = 2. Four equal intervals over 24 h
// give five rows, six hours apart.
TEST(HorizonsRequest, RowsRunFromStartByStepUpToAndIncludingStop) {
  VectorRequest request;
  request.start_tdb = utc("2026-04-01T22:36:21Z");
  struct Case {
    std::chrono::nanoseconds window;
    std::string_view step;
    std::size_t rows;
  } cases[] = {
      {240h, "1h", 241},  // ten days hourly, as for a crewed lunar mission
      {90 * 24h, "1d", 91},
      {6 * 24h, "1h", 145},  // coarse approach pass
      {2h, "1m", 121},       // fine approach pass
      {2h - 1s, "1h", 2},    // a stop off the grid is not reached
      {0s, "1h", 1},
      {24h, "4", 5},  // four equal intervals
  };
  for (const auto& c : cases) {
    request.stop_tdb = request.start_tdb + c.window;
    request.step = *parse_step(c.step);
    auto rows = row_times(request);
    ASSERT_TRUE(rows) << c.step;
    ASSERT_EQ(rows->size(), c.rows) << c.step;
    EXPECT_EQ(rows->front(), request.start_tdb);
    EXPECT_LE(rows->back(), request.stop_tdb);
  }
  // A stop one second before the start is an error, whereas the zero-length window above yields a
  // single row.
  request.stop_tdb = request.start_tdb - 1s;
  EXPECT_FALSE(row_times(request));
  // A hundred years of 365 days by the minute would be 52,560,001 rows.
  request.stop_tdb = request.start_tdb + 24h * 365 * 100;
  request.step = *parse_step("1m");
  EXPECT_FALSE(row_times(request)) << "more rows than an answer may hold";
}

// The Moon's circle makes the expected values constant over all 25 rows: the radius is 384,400 km,
// and one turn in 27.321661 days gives 2π · 384,400 / 2,360,591.5 s, or about 1.023157 km/s.
TEST(HorizonsAnswer, TableReadsBackWithTheProjectParserRowForRow) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  const Instant start = utc("2026-04-02T12:00:00Z");
  const Answer answer =
      answer_horizons(vector_query(301, "500@399", start, start + 24h, "1h"), ephemeris, zenvara_core::time::now());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  auto points = read_points(answer, "500@399");
  ASSERT_TRUE(points) << points.error().display();
  ASSERT_EQ(points->size(), 25u);
  // Rows are whole TDB seconds: 12:00:00 UTC is written 12:01:09 TDB and
  // reads back as 11:59:59.816 UTC.
  for (std::size_t k = 0; k < points->size(); ++k) {
    // The 69 s written and the 69.184 s taken off on reading differ by 0.184 s, and this same
    // shift applies to each row.
    EXPECT_EQ((*points)[k].timestamp, utc("2026-04-02T11:59:59.816Z") + k * 1h);
    EXPECT_NEAR((*points)[k].distance_earth_km, 384'400.0, 1e-3);
    EXPECT_NEAR((*points)[k].speed_km_s, 1.023157, 1e-5);
  }
}

TEST(HorizonsAnswer, RowsHaveTheLayoutOfTheRealService) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  // Adding 69.184 s lands on a whole TDB second, so nothing is truncated and the expected date
  // line can be spelled out in full.
  const Instant start = utc("2026-04-02T09:58:50.816Z");  // 10:00:00 TDB
  const Answer answer =
      answer_horizons(vector_query(399, "500@10", start, start + 1h, "1h"), ephemeris, zenvara_core::time::now());
  auto result = zenvara_core::horizons::result_from_response(answer.body);
  ASSERT_TRUE(result);
  const auto soe = result->find("$$SOE\n");
  ASSERT_NE(soe, std::string::npos);
  // The 6 is the length of "$$SOE" with its newline. The cut ends before the next newline, so the
  // blank after "TDB" is part of what is compared.
  const std::string first_row = result->substr(soe + 6, result->find("\n", soe + 6) - soe - 6);
  EXPECT_EQ(first_row, "2461132.916666667 = A.D. 2026-Apr-02 10:00:00.0000 TDB ");
  EXPECT_NE(result->find("\n X ="), std::string::npos);
  EXPECT_NE(result->find("\n VX="), std::string::npos);
  EXPECT_NE(result->find("\n$$EOE\n"), std::string::npos);
  EXPECT_NE(result->find("Target body name: Earth (399)"), std::string::npos);
  EXPECT_NE(result->find("Center body name: Sun (10)"), std::string::npos);

  auto points = zenvara_core::horizons::parse_horizons_vectors(*result, "earth");
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 2u);
  const double au_km = 149'597'870.7;
  EXPECT_NEAR(distance_km((*points)[0]), au_km, 1.0);
  // One turn of a circle of one astronomical unit in 365.25 days, about 29.785 km/s.
  EXPECT_NEAR((*points)[0].speed_km_s, 2 * M_PI * au_km / (365.25 * 86400), 1e-6);
}

// Covers both sides of the launch limit. Launch is 22:35:12 UTC, or 22:36:21.184 TDB, and the span
// starts at the truncated 22:36:21. One second earlier is refused although the rest of the window
// is covered; the launch itself is truncated in the same way, equals the limit and is served.
TEST(HorizonsAnswer, WindowBeforeLaunchGetsTheEphemerisLimitLine) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  const Instant launch = missions[0].launch_date;

  const Answer early = answer_horizons(vector_query(-1024, "500@399", launch - 1s, launch + 24h, "1h"), ephemeris,
                                       zenvara_core::time::now());
  EXPECT_EQ(early.status, 200);
  auto refused = read_points(early, "500@399");
  ASSERT_FALSE(refused);
  // The HTTP status was 200, so it is the text of the result that the project's reader turns into
  // an Api error.
  EXPECT_EQ(refused.error().kind(), zenvara_core::horizons::HorizonsError::Kind::Api);
  EXPECT_EQ(refused.error().text(),
            "No ephemeris for target \"Test Craft (spacecraft)\" prior to A.D. 2026-APR-01 22:36:21.0000 TDB");

  // A request from the launch itself (its TDB time truncated) is inside the span.
  const Answer at_launch =
      answer_horizons(vector_query(-1024, "500@399", launch, launch + 240h, "1h"), ephemeris, zenvara_core::time::now());
  auto points = read_points(at_launch, "500@399");
  ASSERT_TRUE(points) << points.error().display();
  EXPECT_EQ(points->size(), 241u);
  // The Earth-centred ellipse starts near the Earth at launch and reaches out
  // to about the Moon's distance.
  double farthest = 0.0;
  for (const auto& p : *points) farthest = std::max(farthest, p.distance_earth_km);
  EXPECT_LT(points->front().distance_earth_km, 10'000.0);
  EXPECT_GT(farthest, 300'000.0);
}

TEST(HorizonsAnswer, SpanEndGivesTheAfterLine) {
  const auto missions = test_missions();
  Ephemeris ephemeris(missions);
  // Replacing the span also removes the launch limit, so the end is the one thing that can stop
  // this request. The window starts a day before that end, which shows that a partly covered
  // window gets no rows rather than a shortened table.
  ephemeris.set_span(-1024, {.first_tdb = std::nullopt, .last_tdb = utc("2026-04-10T00:00:00Z")});
  const Answer late = answer_horizons(vector_query(-1024, "500@399", utc("2026-04-09T00:00:00Z"),
                                                   utc("2026-04-11T00:00:00Z"), "1h"),
                                      ephemeris, zenvara_core::time::now());
  auto refused = read_points(late, "500@399");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "No ephemeris for target \"Test Craft (spacecraft)\" after A.D. 2026-APR-10 00:00:00.0000 TDB");
}

// Repeats the two-pass search against a flyby whose true instant is known. The hint is 17:45:00
// and the closest point 19:08:20. Hourly rows fall at 44:59.816 past the hour, so the coarse
// minimum is 18:44:59.816; the minute rows around it include 19:07:59.816, which is 20.184 s from
// the true instant.
TEST(HorizonsAnswer, ApproachSearchFindsTheKnownInstantToTheMinute) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  const auto approaches = known_approaches(missions);
  ASSERT_FALSE(approaches.empty());
  const KnownApproach& flyby = approaches.front();
  ASSERT_EQ(flyby.target, 301);
  const Instant hint = *missions[0].milestones[0].date;
  const auto now = zenvara_core::time::now();

  // The two passes of the search: hourly over the hint ± 3 days, then by the
  // minute over the coarse minimum ± 1 hour.
  auto coarse = read_points(answer_horizons(vector_query(-1024, "500@301", hint - 72h, hint + 72h, "1h"), ephemeris, now),
                            "500@301");
  ASSERT_TRUE(coarse) << coarse.error().display();
  ASSERT_EQ(coarse->size(), 145u);
  const Instant coarse_min = nearest(*coarse).timestamp;
  auto fine = read_points(answer_horizons(vector_query(-1024, "500@301", coarse_min - 1h, coarse_min + 1h, "1m"),
                                          ephemeris, now),
                          "500@301");
  ASSERT_TRUE(fine) << fine.error().display();
  ASSERT_EQ(fine->size(), 121u);
  const auto& found = nearest(*fine);
  // Rows a minute apart put the nearest one within 30 s of the true instant, wherever that falls
  // between them.
  EXPECT_LE(std::chrono::abs(found.timestamp - flyby.closest_utc), 30s);
  // No sample can be closer than the miss distance, apart from rounding. The distance changes
  // slowly near the closest point, so half a minute off still costs less than a kilometre.
  EXPECT_GE(distance_km(found), kApproachDistanceKm - 1e-6);
  EXPECT_LT(distance_km(found), kApproachDistanceKm + 1.0);
}

TEST(HorizonsAnswer, RefusesWhatItCannotRead) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  const auto now = zenvara_core::time::now();
  const std::string good = vector_query(301, "500@399", utc("2026-04-02T00:00:00Z"), utc("2026-04-03T00:00:00Z"), "1h");
  // The hand-written queries leave out MAKE_EPHEM, EPHEM_TYPE and VEC_TABLE, which are checked
  // when present but not required. That way each reaches the one value it gets wrong.
  struct Case {
    std::string query;
    // The extra parameter is appended to an otherwise good query, so the refusal can come from
    // nothing else.
    std::string_view message_part;
  } cases[] = {
      {good + "&OUT_UNITS=AU-D", "Unsupported parameter 'OUT_UNITS'"},
      {"format=json&COMMAND=301&CENTER=500%40399&START_TIME=%27tomorrow%27&STOP_TIME=%272026-04-03%27&STEP_SIZE=1h",
       "START_TIME: Cannot interpret date 'tomorrow'"},
      {"format=json&COMMAND=301&CENTER=500%40399&START_TIME=%272026-04-03%27&STOP_TIME=%272026-04-02%27&STEP_SIZE=1h",
       "STOP_TIME precedes START_TIME"},
      {"format=json&COMMAND=Moon&CENTER=500%40399&START_TIME=%272026-04-02%27&STOP_TIME=%272026-04-03%27&STEP_SIZE=1h",
       "COMMAND"},
      {"format=json&COMMAND=301&START_TIME=%272026-04-02%27&STOP_TIME=%272026-04-03%27&STEP_SIZE=1h",
       "Missing parameter 'CENTER'"},
      {"format=json&COMMAND=301&CENTER=500%40399&START_TIME=%272026-04-02%27&STOP_TIME=%272026-04-03%27&STEP_SIZE=1y",
       "STEP_SIZE"},
  };
  for (const auto& c : cases) {
    const Answer answer = answer_horizons(c.query, ephemeris, now);
    EXPECT_EQ(answer.status, 400) << c.query;
    // A refusal carries "message" in place of "result", and the project's reader has to report
    // that as an Api error with the message inside.
    auto result = zenvara_core::horizons::result_from_response(answer.body);
    ASSERT_FALSE(result) << c.query;
    EXPECT_EQ(result.error().kind(), zenvara_core::horizons::HorizonsError::Kind::Api) << c.query;
    EXPECT_NE(result.error().text().find(c.message_part), std::string::npos) << result.error().text();
  }
}

TEST(HorizonsAnswer, TextFormatIsTheBareResult) {
  const auto missions = test_missions();
  const Ephemeris ephemeris(missions);
  std::string query = vector_query(301, "500@399", utc("2026-04-02T00:00:00Z"), utc("2026-04-03T00:00:00Z"), "1h");
  // The 11 is the length of "format=json". If the helper stopped writing that pair, find would
  // return npos and replace would throw, so the test could not pass on a JSON answer.
  query.replace(query.find("format=json"), 11, "format=text");
  const Answer answer = answer_horizons(query, ephemeris, zenvara_core::time::now());
  EXPECT_EQ(answer.content_type, "text/plain");
  // The body goes straight to the table parser, with no envelope to take off first.
  auto points = zenvara_core::horizons::parse_horizons_vectors(answer.body, "moon");
  ASSERT_TRUE(points);
  EXPECT_EQ(points->size(), 25u);
}

// Approaches come in the order of the milestones. The flyby's closest instant lies 1 h 23 min 20 s
// after its dated hint, 17:45:00 to 19:08:20, so code that simply trusted the hint would miss it.
TEST(KnownApproaches, OnePerMilestoneWithABodyAndADateHint) {
  const auto missions = test_missions();
  const auto approaches = known_approaches(missions);
  ASSERT_EQ(approaches.size(), 2u) << "the milestone without a date hint has none";
  EXPECT_EQ(approaches[0], (KnownApproach{.mission_id = "test-craft",
                                          .milestone = "Lunar Flyby",
                                          .naif_id = -1024,
                                          .target = 301,
                                          .closest_utc = utc("2026-04-06T19:08:20Z"),
                                          .distance_km = 6543.0}));
  // 1.9 s after launch is truncated to 1 s; completed milestones count too.
  EXPECT_EQ(approaches[1].milestone, "Early Pass");
  EXPECT_EQ(approaches[1].target, 499);
  // The 1 s is the truncated elapsed time; the shared offset is then added as it is for a dated
  // milestone.
  EXPECT_EQ(approaches[1].closest_utc, missions[0].launch_date + 1s + kApproachOffset);
}

// An empty catalogue is enough here, because the Moon and the Earth do not depend on missions.
// After one period of 27.321661 days the Moon must be back where it was, to within a metre.
TEST(Ephemeris, MoonCirclesTheEarthOnceASiderealMonth) {
  const Ephemeris ephemeris(std::vector<models::Mission>{});
  const Instant t0 = utc("2026-04-02T00:00:00Z");
  const StateVector a = ephemeris.state(301, 399, t0);
  const StateVector b = ephemeris.state(301, 399, t0 + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          std::chrono::duration<double, std::ratio<86400>>(27.321661)));
  EXPECT_NEAR(norm(a.position_km), 384'400.0, 1e-6);
  EXPECT_NEAR(norm(a.position_km - b.position_km), 0.0, 1e-3);
  // Seen from the Sun, the Moon is the Earth's position plus its own.
  const StateVector helio = ephemeris.state(301, 10, t0);
  const StateVector earth = ephemeris.state(399, 10, t0);
  // Both Sun-centred positions are around 150 million km, so their difference loses digits and the
  // tolerance is wider than for the radius above.
  EXPECT_NEAR(norm(helio.position_km - earth.position_km - a.position_km), 0.0, 1e-3);
}

}  // namespace
}  // namespace standin
