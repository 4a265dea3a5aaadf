/*
 * Drives a Standin over loopback HTTP with the project's own clients and parsers, so its answers
 * are checked by code that has to consume them. Requests run on a shared one-thread pool while the
 * test thread blocks on a future. Tests start their own instance, change its behaviour through
 * setters or control URLs, and read its request log to see what was asked. Instants are written in
 * UTC, while Horizons queries and messages speak TDB, 69.184 seconds ahead on the launch date used
 * here. The last test runs the built executable as a child process instead.
 */
#include "standin/standin.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_server/server.hpp"
#include "test_support/vector_query.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"
#include "zenvara_core/horizons/client.hpp"
#include "zenvara_core/horizons/closest_approach.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace standin {
namespace {

using namespace std::chrono_literals;
using zenvara_core::time::Instant;
using Result = std::expected<zenvara_core::http::Response, zenvara_core::http::Error>;
using Query = std::vector<std::pair<std::string, std::string>>;

// Upper bound on waiting for one operation before the test is marked as failed. It is shorter than
// the 30 s default time-out in fetch, so a stuck request is reported before the client gives up.
constexpr auto kTestBudget = 20s;

// The text must be valid RFC 3339, because the parse result is dereferenced unchecked.
Instant utc(std::string_view rfc3339) { return *zenvara_core::time::parse_rfc3339(rfc3339); }

// Reports a failed start without ending the test and hands back null. Callers follow with
// ASSERT_TRUE, which can leave a test body but not a function that returns a value.
std::unique_ptr<Standin> start_standin(Options options = {}) {
  auto started = Standin::start(std::move(options));
  EXPECT_TRUE(started) << started.error();
  return started ? std::move(*started) : nullptr;
}

// One pool for the whole run: a request's completion is posted to it from
// the HTTP engine's thread, so it must not go away as soon as a result is in.
asio::thread_pool& client_pool() {
  static asio::thread_pool pool(1);
  return pool;
}

// Performs one GET to its end and returns the transport result. An HTTP error status such as 503
// is still a value here; the error side holds time-outs and broken connections. The client is a
// local of this function, and get() blocks until the coroutine is done, so the client stays alive
// for the whole request even when the budget has run out.
Result fetch(std::string url, Query query = {}, std::chrono::milliseconds timeout = 30s) {
  auto client = zenvara_core::http::Client::create({.total_timeout = timeout, .user_agent = std::nullopt});
  EXPECT_TRUE(client);
  std::future<Result> result = asio::co_spawn(
      client_pool(), client->get(zenvara_core::http::Request{std::move(url), std::move(query), std::nullopt}), asio::use_future);
  if (result.wait_for(kTestBudget) != std::future_status::ready) ADD_FAILURE() << "the request did not finish in time";
  return result.get();
}

using test_support::vector_query;

using Points = std::vector<zenvara_core::horizons::TrajectoryPoint>;

// Chains the stages a consumer goes through: transport, the response envelope, then the table
// rows. The first stage to fail decides the error, and transport errors are wrapped as
// HorizonsError, so tests can look at kind() and text() whichever stage it was.
std::expected<Points, zenvara_core::horizons::HorizonsError> fetch_vectors(const Standin& standin, std::int32_t body,
                                                                           const std::string& centre, Instant start,
                                                                           Instant stop, const std::string& step) {
  Result response = fetch(standin.horizons_url(), vector_query(body, centre, start, stop, step));
  if (!response) return std::unexpected(zenvara_core::horizons::HorizonsError::http(response.error()));
  auto result = zenvara_core::horizons::result_from_response(response->body);
  if (!result) return std::unexpected(result.error());
  return zenvara_core::horizons::trajectory_from_result(*result, "standin-test", centre);
}

TEST(Standin, ServesAWindowOfTheMoonRowForRow) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  EXPECT_EQ(standin->horizons_url(), fmt::format("http://127.0.0.1:{}/api/horizons.api", standin->port()));

  const Instant launch = utc("2026-04-01T22:35:12Z");
  Result response = fetch(standin->horizons_url(), vector_query(301, "500@399", launch, launch + 240h, "1h"));
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  auto result = zenvara_core::horizons::result_from_response(response->body);
  ASSERT_TRUE(result) << result.error().display();
  auto points = zenvara_core::horizons::trajectory_from_result(*result, "artemis-2-moon", "500@399");
  ASSERT_TRUE(points) << points.error().display();
  // 240 hourly steps give 241 rows, as both ends of the window are included.
  ASSERT_EQ(points->size(), 241u);
  // The Moon must keep the same distance in every row; the tolerance is one metre.
  for (const auto& p : *points) EXPECT_NEAR(p.distance_earth_km, 384'400.0, 1e-3);
  EXPECT_EQ(points->back().timestamp - points->front().timestamp, 240h);
}

TEST(Standin, SpacecraftTableStartsAtLaunchAndIsRefusedBeforeIt) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const Instant launch = utc("2026-04-01T22:35:12Z");

  // The table's limit is 22:36:21 TDB. Launch is 22:36:21.184 TDB and the query carries whole
  // seconds, so this window starts exactly on the limit and is accepted.
  auto from_launch = fetch_vectors(*standin, -1024, "500@399", launch, launch + 240h, "1h");
  ASSERT_TRUE(from_launch) << from_launch.error().display();
  EXPECT_EQ(from_launch->size(), 241u);

  // A start one hour earlier gets the whole window refused, not trimmed to the rows that exist.
  // The refusal arrives as an Api error whose text names the limit.
  auto before = fetch_vectors(*standin, -1024, "500@399", launch - 1h, launch + 240h, "1h");
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().kind(), zenvara_core::horizons::HorizonsError::Kind::Api);
  EXPECT_EQ(before.error().text(),
            "No ephemeris for target \"Artemis II (spacecraft)\" prior to A.D. 2026-APR-01 22:36:21.0000 TDB");
}

// Runs one of the trajectory service's operations to its end on the test pool.
template <typename T>
T run(asio::awaitable<T> operation) {
  // Waits by the same rules as fetch. Whatever the operation refers to must live until this
  // returns, which holds for the clients the tests keep as locals.
  std::future<T> result = asio::co_spawn(client_pool(), std::move(operation), asio::use_future);
  if (result.wait_for(kTestBudget) != std::future_status::ready) ADD_FAILURE() << "the operation did not finish in time";
  return result.get();
}

zenvara_core::horizons::HorizonsClient horizons_client(const Standin& standin) {
  auto client = zenvara_core::horizons::HorizonsClient::create(standin.horizons_url());
  EXPECT_TRUE(client);
  return std::move(*client);
}

TEST(Standin, TheHorizonsClientRetriesFromTheLimitItNames) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const auto client = horizons_client(*standin);
  const Instant launch = utc("2026-04-01T22:35:12Z");

  // The window opens 24 hours before launch, so the first request is refused and the client has to
  // work out a second one from the error text.
  auto points = run(client.fetch_vectors("artemis-2", -1024, {"500@399", launch - 24h, launch + 48h, "1h"}));
  ASSERT_TRUE(points) << points.error().display();
  // Retried from one second after the limit (22:36:21 TDB): 22:36:22 TDB on.
  ASSERT_FALSE(points->empty());
  // 22:36:22 TDB less 69.184 s is 22:35:12.816 UTC.
  EXPECT_EQ(points->front().timestamp, utc("2026-04-01T22:35:12.816Z"));
  // The stop, launch + 48 h, is 22:36:21 TDB two days later, one second short of the 48th hourly
  // step. Steps 0 to 47 fit, which makes 48 rows.
  EXPECT_EQ(points->size(), 48u);
  // Exactly two entries: the refused query and a single retry.
  const auto requests = standin->requests_to(Service::horizons);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].param("START_TIME"), "'2026-04-01 22:36:22'");
}

TEST(Standin, EveryBuiltInApproachIsFoundToTheMinute) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const auto& approaches = standin->known_approaches();
  ASSERT_EQ(approaches.size(), 3u) << "one per milestone with horizons_approach_naif";

  auto lunar = standin->known_approach("artemis-2", "Lunar Flyby (Closest Approach)");
  ASSERT_TRUE(lunar);
  EXPECT_EQ(lunar->naif_id, -1024);
  EXPECT_EQ(lunar->target, 301);
  EXPECT_EQ(lunar->closest_utc, utc("2026-04-06T19:08:20Z"));
  EXPECT_EQ(lunar->distance_km, 6543.0);

  // The search the trajectory service makes: the milestone's date hint ± 3
  // days hourly, then the hourly minimum ± 1 hour by the minute.
  const auto client = horizons_client(*standin);
  for (const KnownApproach& approach : approaches) {
    SCOPED_TRACE(approach.mission_id + "::" + approach.milestone);
    // Takes kApproachOffset off again to recover the hint, so the search is centred on the hint
    // and not on the expected answer.
    const Instant hint = approach.closest_utc - kApproachOffset;
    auto found = run(zenvara_core::horizons::fetch_closest_approach(client, approach.naif_id, approach.target,
                                                                    hint - 72h, hint + 72h));
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_TRUE(found->has_value());
    // The second pass samples once a minute, so the nearest sample can be up to half a minute from
    // the true instant.
    EXPECT_LE(std::chrono::abs((*found)->instant - approach.closest_utc), 30s);
    EXPECT_NEAR((*found)->distance_km, approach.distance_km, 1.0);
  }
  // Two passes per approach, rows as the windows ask: 145 hourly, 121 by the minute.
  const auto requests = standin->requests_to(Service::horizons);
  ASSERT_EQ(requests.size(), 2 * approaches.size());
  // The log is in arrival order, so entries 0 and 1 are the coarse and the fine pass of the first
  // approach. Its centre is the target body, which makes the distance in each row the range to
  // that target.
  EXPECT_EQ(requests[0].param("STEP_SIZE"), "1h");
  EXPECT_EQ(requests[1].param("STEP_SIZE"), "1m");
  EXPECT_EQ(requests[0].param("CENTER"), "500@301");
}

TEST(Standin, DsnDocumentCarriesTheCurrentTimeAndTheCatalogueTargets) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  // A document time kept to the millisecond could read earlier than an unrounded clock value taken
  // just before it. Flooring keeps the lower bound below true.
  const Instant before = std::chrono::floor<std::chrono::milliseconds>(zenvara_core::time::now());
  Result response = fetch(standin->dsn_url());
  const Instant after = zenvara_core::time::now();
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  auto status = zenvara_core::dsn::parse_dsn_body(response->body);
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_GE(status->timestamp, before);
  EXPECT_LE(status->timestamp, after);

  ASSERT_EQ(status->stations.size(), 3u);
  EXPECT_EQ(status->stations[0].id, "gdscc");
  EXPECT_EQ(status->stations[1].name, "Madrid");
  EXPECT_EQ(status->stations[2].id, "cdscc");
  std::vector<std::string> targets;
  // Three stations of four dishes make twelve: nine with a target and three idle.
  std::size_t idle = 0;
  for (const auto& station : status->stations) {
    EXPECT_EQ(station.dishes.size(), 4u);
    for (const auto& contact : station.dishes) {
      // A dish without a target counts as idle; one with a target must carry the full set of
      // signal and range values.
      if (!contact.target) {
        ++idle;
        continue;
      }
      targets.push_back(*contact.target);
      EXPECT_TRUE(contact.band);
      EXPECT_TRUE(contact.downlink_rate_bps);
      EXPECT_TRUE(contact.uplink_rate_bps);
      EXPECT_TRUE(contact.signal_power_dbm);
      EXPECT_TRUE(contact.range_km);
      EXPECT_TRUE(contact.rtlt_seconds);
    }
  }
  EXPECT_EQ(idle, 3u);
  // The first nine spacecraft of the built-in catalogue still flying.
  EXPECT_EQ(targets, (std::vector<std::string>{"EM2", "JWST", "VGR1", "VGR2", "EURC", "SPP", "NHPC", "LUCY", "PSYC"}));
}

TEST(Standin, ServesTheBuiltInCatalogue) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  Result response = fetch(standin->missions_url());
  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 200);
  // Compared as text first, so the bundled JSON has to be served unaltered; reading it afterwards
  // shows that it is a usable catalogue.
  EXPECT_EQ(response->body, zenvara_core::missions_config::bundled_missions_json());
  auto missions = zenvara_core::models::read_catalogue(response->body);
  ASSERT_TRUE(missions);
  EXPECT_EQ(missions->size(), 13u);
}

TEST(Standin, LogsEveryRequestInOrderWithItsRawQuery) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  ASSERT_TRUE(fetch(standin->missions_url()));
  ASSERT_TRUE(fetch(standin->dsn_url()));
  const Instant launch = utc("2026-04-01T22:35:12Z");
  ASSERT_TRUE(fetch(standin->horizons_url(), vector_query(-1024, "500@399", launch, launch + 24h, "1h")));
  // Any completed HTTP exchange counts as success for fetch, whatever its status, so a path that
  // belongs to no service can be requested this way too.
  ASSERT_TRUE(fetch(standin->horizons_url() + "/../nowhere"));
  ASSERT_TRUE(standin->wait_for_requests(4, kTestBudget));

  const auto log = standin->requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].service, Service::missions);
  EXPECT_EQ(log[1].service, Service::dsn);
  EXPECT_EQ(log[2].service, Service::horizons);
  EXPECT_EQ(log[2].path, "/api/horizons.api");
  // This looks at the raw text, so the order of the parameters counts, whereas param() below gives
  // the decoded value.
  EXPECT_TRUE(log[2].query.starts_with("format=json&COMMAND=-1024&OBJ_DATA=NO")) << log[2].query;
  EXPECT_EQ(log[2].param("CENTER"), "500@399");
  // Launch is 22:36:21.184 TDB; the query drops the fraction.
  EXPECT_EQ(log[2].param("START_TIME"), "'2026-04-01 22:36:21'");
  EXPECT_EQ(log[3].service, Service::other);
  // Neighbouring entries may share a clock reading, hence not strictly less.
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LE(log[i - 1].received_at, log[i].received_at);
  EXPECT_EQ(standin->requests_to(Service::horizons).size(), 1u);

  standin->clear_requests();
  EXPECT_TRUE(standin->requests().empty());
}

TEST(Standin, HorizonsFailsOnlyForTheChosenBody) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const Instant t = utc("2026-04-02T00:00:00Z");
  // The two modes fail at different layers. The default answers 503 with a body the Horizons
  // parser rejects, while drop_connection breaks the transfer, so fetch itself returns an error.
  standin->fail_horizons_for(-1024);
  standin->fail_horizons_for(-170, HorizonsFailure::drop_connection);

  Result html = fetch(standin->horizons_url(), vector_query(-1024, "500@399", t, t + 24h, "1h"));
  ASSERT_TRUE(html);
  EXPECT_EQ(html->status, 503);
  auto refused = zenvara_core::horizons::result_from_response(html->body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), zenvara_core::horizons::HorizonsError::Kind::Parse);

  Result dropped = fetch(standin->horizons_url(), vector_query(-170, "500@399", t, t + 24h, "1h"));
  ASSERT_FALSE(dropped);
  // A dropped connection shows up as body_read, unlike offline mode, which closes before any
  // answer and yields ErrorKind::other.
  EXPECT_EQ(dropped.error().kind, zenvara_core::http::ErrorKind::body_read);

  // A body with no failure set is served normally while the other two fail.
  EXPECT_TRUE(fetch_vectors(*standin, 301, "500@399", t, t + 24h, "1h"));

  standin->clear_horizons_failures();
  EXPECT_TRUE(fetch_vectors(*standin, -1024, "500@399", t, t + 24h, "1h"));
}

TEST(Standin, DsnAndCatalogueFailuresAndDelays) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);

  // This mode gives both a 503 status and a body that is not well-formed XML. The body is parsed
  // here in spite of the status to prove the second part.
  standin->fail_dsn(DsnFailure::malformed_xml);
  Result malformed = fetch(standin->dsn_url());
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 503);
  auto status = zenvara_core::dsn::parse_dsn_body(malformed->body);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().display().find("XML parse error"), std::string::npos);

  standin->fail_dsn(DsnFailure::drop_connection);
  EXPECT_FALSE(fetch(standin->dsn_url()));
  standin->fail_dsn(std::nullopt);
  EXPECT_TRUE(zenvara_core::dsn::parse_dsn_body(fetch(standin->dsn_url())->body));

  standin->fail_missions(true);
  EXPECT_EQ(fetch(standin->missions_url())->status, 503);
  standin->fail_missions(false);
  standin->set_catalogue_json("[]");
  EXPECT_EQ(fetch(standin->missions_url())->body, "[]");

  // A delay beyond the client's time-out makes the request time out.
  standin->set_delay(Service::dsn, 5s);
  Result late = fetch(standin->dsn_url(), {}, 200ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, zenvara_core::http::ErrorKind::timeout);
  EXPECT_TRUE(fetch(standin->missions_url(), {}, 5s)) << "other services are not held back";
}

TEST(Standin, EphemerisSpanCanBeSetForABody) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  // The limit is an Instant whose calendar reading is taken as TDB, with no shift from UTC:
  // midnight here is 00:00:00.0000 TDB in the message. The window below runs from November to the
  // end of December, so it crosses the limit and is refused.
  standin->set_ephemeris_span(-98, {.first_tdb = std::nullopt, .last_tdb = utc("2026-12-01T00:00:00Z")});
  auto refused = fetch_vectors(*standin, -98, "500@10", utc("2026-11-01T00:00:00Z"), utc("2026-12-31T00:00:00Z"), "1d");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "No ephemeris for target \"New Horizons (spacecraft)\" after A.D. 2026-DEC-01 00:00:00.0000 TDB");
}

TEST(Standin, CourseOffsetMovesOneBodyOutOfThePlaneFromTheNextRequestOn) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const Instant t = utc("2026-04-03T00:00:00Z");
  // Fetches the body to be moved and an untouched one over the same window. A failed fetch becomes
  // an empty list, so the size checks below also keep the loop from passing over nothing.
  auto fetch_both = [&] {
    auto artemis = fetch_vectors(*standin, -1024, "500@399", t, t + 6h, "1h");
    auto moon = fetch_vectors(*standin, 301, "500@399", t, t + 6h, "1h");
    EXPECT_TRUE(artemis && moon);
    return std::pair{artemis.value_or(Points{}), moon.value_or(Points{})};
  };
  const auto [on_course, moon] = fetch_both();
  // Six hourly steps with both ends included.
  ASSERT_EQ(on_course.size(), 7u);

  standin->set_course_offset(-1024, 500'000.0);
  const auto [moved, moon_after] = fetch_both();
  ASSERT_EQ(moved.size(), on_course.size());
  for (std::size_t i = 0; i < moved.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(moved[i].x, on_course[i].x, 1e-3);
    EXPECT_NEAR(moved[i].y, on_course[i].y, 1e-3);
    EXPECT_NEAR(moved[i].z, on_course[i].z + 500'000.0, 1e-3);
    EXPECT_NEAR(moved[i].speed_km_s, on_course[i].speed_km_s, 1e-9) << "the velocity stays";
    // For a point 300,000 km out in the plane, adding 500,000 km in z gives a distance of about
    // 583,095 km. That is a change of some 283,000 km, well past this threshold.
    EXPECT_GT(std::abs(moved[i].distance_earth_km - on_course[i].distance_earth_km), 100'000.0);
  }
  EXPECT_EQ(moon_after, moon) << "other bodies stay where they were";

  standin->set_course_offset(-1024, 0.0);
  // Setting zero restores the first rows exactly; the lists are compared without a tolerance.
  EXPECT_EQ(fetch_both().first, on_course);
}

TEST(Standin, OfflineClosesEveryServiceConnectionWithNoAnswer) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const Instant t = utc("2026-04-03T00:00:00Z");
  // Used for both halves, so the same three requests that fail offline must succeed afterwards on
  // the same running instance.
  const std::pair<std::string, Query> requests[] = {
      {standin->horizons_url(), vector_query(-1024, "500@399", t, t + 6h, "1h")},
      {standin->dsn_url(), {}},
      {standin->missions_url(), {}},
  };
  standin->go_offline(true);
  for (const auto& [url, query] : requests) {
    SCOPED_TRACE(url);
    Result refused = fetch(url, query);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, zenvara_core::http::ErrorKind::other);
    EXPECT_NE(refused.error().text.find("server closed the connection without sending a response"), std::string::npos)
        << refused.error().text;
  }
  // One entry per fetch: a request is recorded even though it gets no answer, and the client did
  // not repeat it by itself.
  EXPECT_EQ(standin->requests().size(), 3u) << "still logged";

  standin->go_offline(false);
  for (const auto& [url, query] : requests) {
    SCOPED_TRACE(url);
    Result answered = fetch(url, query);
    ASSERT_TRUE(answered) << answered.error().text;
    EXPECT_EQ(answered->status, 200);
  }
}

TEST(Standin, KnobsAreServedOverHttp) {
  auto standin = start_standin();
  ASSERT_TRUE(standin);
  const std::string base = fmt::format("http://127.0.0.1:{}", standin->port());
  const Instant t = utc("2026-04-03T00:00:00Z");
  auto dsn_answers = [&] { return fetch(standin->dsn_url()).has_value(); };
  // A start equal to the stop yields one row. NAN marks a failed fetch; a less-than comparison
  // with it is false, so a check that uses it fails instead of passing by accident.
  auto artemis_z = [&] {
    auto points = fetch_vectors(*standin, -1024, "500@399", t, t, "1h");
    return points && points->size() == 1 ? points->front().z : NAN;
  };
  // The baseline has to be taken before any knob is touched.
  const double z_on_course = artemis_z();

  // A control request, its expected status, and a check run right after it. The cases share one
  // server, so a check sees the state left by the cases before it, and their order matters.
  struct Case {
    std::string target;
    int status;
    std::function<bool()> then;
  };
  // The course is changed while offline and can only be observed once the services answer again,
  // so the third case checks both knobs. The cases that expect 400 check that a rejected request,
  // such as one with km=inf or no km at all, leaves the state as it was.
  const Case cases[] = {
      {"/standin/offline?on=1", 200, [&] { return !dsn_answers(); }},
      // The knobs still answer while the services do not.
      {"/standin/course?naif=-1024&km=-250000.5", 200, [&] { return !dsn_answers(); }},
      {"/standin/offline?on=0", 200,
       [&] { return dsn_answers() && std::abs(artemis_z() - (z_on_course - 250'000.5)) < 1e-3; }},
      {"/standin/course?naif=-1024&km=0", 200, [&] { return std::abs(artemis_z() - z_on_course) < 1e-3; }},
      {"/standin/offline?on=yes", 400, dsn_answers},
      {"/standin/offline", 400, dsn_answers},
      {"/standin/course?naif=artemis&km=1", 400, [&] { return std::abs(artemis_z() - z_on_course) < 1e-3; }},
      {"/standin/course?naif=-1024&km=inf", 400, [&] { return std::abs(artemis_z() - z_on_course) < 1e-3; }},
      {"/standin/course?naif=-1024", 400, [&] { return std::abs(artemis_z() - z_on_course) < 1e-3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Result answer = fetch(base + c.target);
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(answer->body, "ok");
    }
    EXPECT_TRUE(c.then());
  }
  const auto knobs = standin->requests_to(Service::control);
  // The checks fetch from other services, so this count holds the knob requests alone, including
  // the rejected ones.
  ASSERT_EQ(knobs.size(), std::size(cases));
  EXPECT_EQ(knobs[0].path, "/standin/offline");
  EXPECT_EQ(knobs[0].param("on"), "1");
}

TEST(Standin, ListensOnAChosenPortAndReportsAPortInUse) {
  const std::uint16_t port = test_server::unused_port();
  Options options;
  options.port = port;
  auto first = start_standin(options);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->port(), port);
  EXPECT_EQ(first->dsn_url(), fmt::format("http://127.0.0.1:{}/dsn/data/dsn.xml", port));
  // The first instance must still be alive here, as it is what occupies the port.
  auto second = Standin::start(options);
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find(fmt::format("127.0.0.1:{}", port)), std::string::npos) << second.error();
}

TEST(Standin, RefusesACatalogueItCannotRead) {
  Options options;
  // This is well-formed JSON but not a readable mission entry, so the start fails on the content
  // and not on the syntax.
  options.catalogue_json = R"([{"id": 1}])";
  auto started = Standin::start(options);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("catalogue: ")) << started.error();
}

// The executable prints its URLs and the environment, serves, and stops on SIGTERM.
TEST(StandinExecutable, PrintsTheEnvironmentAndStopsOnSigterm) {
  const std::string path = std::string(ORBELIN_BINARY_DIR) + "/tools/standin/orbelin-standin";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe. Its copy of the read end is
  // closed, as only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno, so zero is the success value.
  // The path is used as given, without a PATH search.
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end. Otherwise fgets would never see end of file if the
  // child exited early, and the test would hang.
  close(out[1]);

  FILE* stream = fdopen(out[0], "r");
  ASSERT_NE(stream, nullptr);
  // Reading stops after four lines, because the child keeps running and a read to end of file
  // would block.
  std::vector<std::string> lines;
  char line[1024];
  while (lines.size() < 4 && std::fgets(line, sizeof line, stream)) lines.emplace_back(line);
  ASSERT_EQ(lines.size(), 4u);
  const std::string& env = lines[3];
  ASSERT_TRUE(env.starts_with("ORBELIN_HORIZONS_URL=http://127.0.0.1:")) << env;
  const auto dsn_at = env.find(" ORBELIN_DSN_URL=");
  const auto missions_at = env.find(" MISSIONS_CONFIG_URL=");
  ASSERT_NE(dsn_at, std::string::npos);
  ASSERT_NE(missions_at, std::string::npos);
  // The key with its leading space and equals sign is 21 characters long. The length takes off one
  // more for the newline that fgets keeps.
  const std::string missions_url = env.substr(missions_at + 21, env.size() - missions_at - 22);
  EXPECT_TRUE(missions_url.ends_with("/api/missions-config")) << missions_url;

  Result catalogue = fetch(missions_url);
  ASSERT_TRUE(catalogue) << catalogue.error().text;
  EXPECT_EQ(catalogue->status, 200);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int wait_status = 0;
  ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
  // An unhandled SIGTERM would end the child by signal and make WIFEXITED false, so this shows
  // that it catches the signal and exits by itself.
  EXPECT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
  // The read end stays open until the child is gone, so late output cannot hit a broken pipe.
  std::fclose(stream);
}

}  // namespace
}  // namespace standin
