#include "zenvara_core/service/trajectory_refresh.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin/query.hpp"
#include "test_server/server.hpp"
#include <fmt/chrono.h>

#include "test_support/service_test_support.hpp"
#include "test_support/standin_fixture.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/runtime/sleep.hpp"

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::await_on;

std::string param(const standin::LoggedRequest& request, std::string_view key) {
  return request.param(key).value_or("<none>");
}

bool has_key(const std::vector<horizons::TrajectoryPoint>& samples, std::string_view key) {
  return std::ranges::any_of(samples, [&](const auto& p) { return p.series_key == key; });
}

class TrajectoryRefreshTest : public testing::StandinTest {
 protected:
  // Returns a copy of the whole store taken under the read guard, so the checks that follow hold
  // no lock and a later refresh does not alter what they look at.
  std::vector<horizons::TrajectoryPoint> stored(const std::shared_ptr<DataService>& service) {
    // The service goes in as a parameter, not a capture: a coroutine keeps its parameters in its
    // own frame but reaches captures through the lambda object.
    return await_on(runtime_, [](std::shared_ptr<DataService> s) -> asio::awaitable<std::vector<horizons::TrajectoryPoint>> {
      auto guard = co_await s->trajectory_store.read();
      co_return *guard;
    }(service));
  }
};

// One refresh of the bundled catalogue, followed through both phases: requests, store, approach
// times, signal and log.
TEST_F(TrajectoryRefreshTest, FullRunStoresEverySeriesAndFindsTheKnownApproaches) {
  auto service = make_service();
  // Subscribed ahead of the run, whose last step sends the signal awaited further down.
  auto signals = service->subscribe_missions();
  log::Capture capture;
  await_on(runtime_, fetch_all_trajectories(service));

  const auto missions = service->catalogue.copy();
  const auto samples = stored(service);
  for (const auto& mission : missions) EXPECT_TRUE(has_key(samples, mission.id)) << mission.id;
  EXPECT_TRUE(has_key(samples, "artemis-2-moon"));
  EXPECT_EQ(std::ranges::count(samples, std::string("artemis-2"), &horizons::TrajectoryPoint::series_key), 241);

  // One request per mission in catalogue order, the Moon right after Artemis II,
  // then a coarse and a fine pass per qualifying milestone.
  const auto requests = standin_->requests_to(standin::Service::horizons);
  // The 6 stands for three approach searches of two passes each, the 1 for the Moon. The assertion
  // also keeps the indexing below within bounds.
  ASSERT_GE(requests.size(), missions.size() + 1 + 6);
  EXPECT_EQ(param(requests[0], "COMMAND"), "-1024");
  EXPECT_EQ(param(requests[1], "COMMAND"), "301");
  EXPECT_EQ(param(requests[1], "CENTER"), "500@399");
  EXPECT_EQ(param(requests[1], "START_TIME"), param(requests[0], "START_TIME"));
  // The Moon's request holds index 1, so each mission after the first sits one place later:
  // mission 1 at request 2, mission 2 at request 3.
  for (std::size_t i = 1; i < missions.size(); ++i) {
    EXPECT_EQ(param(requests[i + 1], "COMMAND"), std::to_string(missions[i].naif_id));
  }
  // Approach searches form the second phase, so they are the last six requests. The first pair is
  // the search about the Moon, an hourly pass and then one by the minute.
  const auto tail = std::vector(requests.end() - 6, requests.end());
  EXPECT_EQ(param(tail[0], "CENTER"), "500@301");
  EXPECT_EQ(param(tail[0], "STEP_SIZE"), "1h");
  EXPECT_EQ(param(tail[1], "STEP_SIZE"), "1m");

  // Every known approach found to the minute, and the signal sent once.
  const auto approaches = service->approach_times.copy();
  // Equal sizes together with the lookups below mean that every known approach was found and no
  // other was recorded.
  ASSERT_EQ(approaches.size(), standin_->known_approaches().size());
  for (const auto& known : standin_->known_approaches()) {
    const auto found = approaches.find(approach_key(known.mission_id, known.milestone));
    ASSERT_NE(found, approaches.end()) << known.milestone;
    // One minute is the step of the fine pass, so the nearest sample cannot be asked to lie closer
    // than that.
    EXPECT_LE(abs(found->second.instant - known.closest_utc), minutes{1}) << known.milestone;
    EXPECT_NEAR(found->second.distance_km, known.distance_km, 100.0);
  }
  const auto signal = await_on(runtime_, signals.recv());
  EXPECT_TRUE(signal);

  const auto lines = capture.messages(kLogTarget);
  EXPECT_THAT(lines, Contains("Fetching trajectory for Artemis II (NAIF -1024, center=500@399)"));
  EXPECT_THAT(lines, Contains("  Got 241 points for Artemis II"));
  EXPECT_THAT(lines, Contains("  Fetching Moon position for Artemis II"));
  EXPECT_THAT(lines, Contains("  Got 241 Moon points"));
  EXPECT_THAT(lines, Contains(fmt::format("Trajectory cache updated: {} total points", samples.size())));
  EXPECT_THAT(lines, Contains("Computing closest approach: Artemis II/Lunar Flyby (Closest Approach) (target NAIF 301)"));
  const auto artemis = *standin_->known_approach("artemis-2", "Lunar Flyby (Closest Approach)");
  // The expected text comes from the instant found, not the known one, because the two may differ
  // by up to a minute and the log shows the former.
  const auto expected_instant = time::format_display(approaches.at(approach_key("artemis-2", artemis.milestone)).instant);
  EXPECT_THAT(lines, Contains(fmt::format("  Closest approach: {} (6543 km from NAIF 301)", expected_instant)));
}

TEST_F(TrajectoryRefreshTest, PausesFollowEveryFetchButNotTheCoarsePass) {
  const milliseconds pause{40};
  settings_.request_pause = pause;
  auto service = make_service();
  // Two missions are enough to see every kind of gap.
  auto missions = service->catalogue.copy();
  missions.erase(std::remove_if(missions.begin(), missions.end(),
                                [](const auto& m) { return m.id != "artemis-2" && m.id != "psyche"; }),
                 missions.end());
  // Replaces the service's catalogue before the run; fetch_all_trajectories copies it at its
  // start, so a later change would not count.
  service->catalogue.replace(missions);
  await_on(runtime_, fetch_all_trajectories(service));

  const auto requests = standin_->requests_to(standin::Service::horizons);
  // artemis, moon, psyche, then artemis coarse+fine, psyche coarse+fine.
  ASSERT_EQ(requests.size(), 7u);
  // The time between request i and the one before it, so i must be at least 1.
  const auto gap = [&](std::size_t i) { return requests[i].received_at - requests[i - 1].received_at; };
  // Requests 1 and 2 follow fetches, 3 follows the last fetch of phase 1, and 5 follows a finished
  // search. Requests 4 and 6 are the fine passes, for which no gap is demanded; they are only
  // identified by their step below.
  for (std::size_t i : {1u, 2u, 3u, 5u}) EXPECT_GE(gap(i), pause) << i;
  EXPECT_EQ(param(requests[4], "STEP_SIZE"), "1m");
  EXPECT_EQ(param(requests[6], "STEP_SIZE"), "1m");
}

// A series that fails keeps the samples it had; the others are replaced and
// announced, and the Horizons status records both outcomes of the run.
TEST_F(TrajectoryRefreshTest, AFailingSeriesKeepsItsSamplesAndIsNotAnnounced) {
  auto service = make_service();
  auto stored_keys = service->subscribe_trajectories();
  await_on(runtime_, fetch_all_trajectories(service));
  const auto first = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->keys.size(), 14u);  // 13 missions and the Moon of the crewed flight
  EXPECT_THAT(first->keys, Contains("jwst"));
  // Kept for comparison: after the failing run the samples must be equal to these, not merely
  // present.
  const auto jwst_before = await_on(runtime_, service->trajectory("jwst"));
  ASSERT_FALSE(jwst_before.empty());
  EXPECT_FALSE(service->status().horizons.failing());

  // From here on requests for body -170, which is JWST's, fail while the other bodies are still
  // answered.
  standin_->fail_horizons_for(-170);
  log::Capture capture;
  await_on(runtime_, fetch_all_trajectories(service));

  EXPECT_EQ(await_on(runtime_, service->trajectory("jwst")), jwst_before);
  // A series that did arrive must be in the store too: keeping one failed series must not push out
  // the rest.
  EXPECT_TRUE(has_key(stored(service), "voyager-1"));
  const auto second = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(second);
  // The first run's 14 keys less the one that failed.
  EXPECT_EQ(second->keys.size(), 13u);
  EXPECT_THAT(second->keys, ::testing::Not(Contains("jwst")));
  const auto status = service->status().horizons;
  EXPECT_FALSE(status.failing()) << "one failed series is not an unreachable Horizons";
  ASSERT_TRUE(status.last_error && status.error);
  // Both fields are set from the one instant taken after the store was swapped, so a run with both
  // outcomes leaves them equal.
  EXPECT_EQ(status.last_success, status.last_error);
  EXPECT_THAT(*status.error, HasSubstr("Failed to parse Horizons response"));
  const auto lines = capture.messages(kLogTarget);
  // Only the start of the line is compared, since the cause follows it.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("  Trajectory fetch failed for James Webb Space Telescope: ");
  }));
  // The middle of the line holds sample counts, so only its two ends are checked. The ending
  // appears only when at least one sample was kept because of a failure.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("Trajectory cache updated: ") && line.ends_with(" kept from before for series that failed)");
  }));
}

// A catalogue of four: Voyager 1 (flying since 1977), JWST (tracked about the
// Earth), and two flybys launched 100 and 89 days before `now`.
std::vector<models::Mission> far_and_near_missions(const std::shared_ptr<DataService>& service, time::Instant now) {
  // Copies Lucy for everything not set here and gives the copy its own id, body and launch. The
  // launch lies exactly `flown` before `now`, which makes the sample counts in the tests exact.
  const auto flyby = [&](std::string id, std::int32_t naif_id, days flown) {
    models::Mission mission = *service->mission("lucy");
    mission.id = id;
    mission.name = id;
    mission.naif_id = naif_id;
    mission.launch_date = now - flown;
    mission.milestones.clear();
    return mission;
  };
  auto voyager = *service->mission("voyager-1");
  auto jwst = *service->mission("jwst");
  // Their approach searches are another test's business.
  voyager.milestones.clear();
  jwst.milestones.clear();
  // The two flybys lie on either side of the age at which a mission gets a whole flight: the one
  // of 100 days has one, the one of 89 days does not. JWST, not tracked about the Sun, has none at
  // any age.
  return {voyager, jwst, flyby("hundred-days", -900, days{100}), flyby("eighty-nine-days", -901, days{89})};
}

// Tells flights by elimination: any step other than 1d and 7d counts. That would also count the 1h
// and 1m passes of an approach search, so it holds only for catalogues without milestones to
// search, such as far_and_near_missions.
std::size_t flight_requests(const standin::Standin& standin) {
  // Only a whole flight asks for the Sun-centred table from launch on.
  return static_cast<std::size_t>(std::ranges::count_if(standin.requests_to(standin::Service::horizons), [](const auto& r) {
    return r.param("STEP_SIZE") != "1d" && r.param("STEP_SIZE") != "7d";
  }));
}

// Follows the flights through a whole day: the first fetch, refreshes that must leave them alone,
// and the fetch that is due again.
TEST_F(TrajectoryRefreshTest, WholeFlightsAreFetchedOnceADayBesideTheMissionsOwnSamples) {
  auto service = make_service();
  const auto now = time::now();
  service->catalogue.replace(far_and_near_missions(service, now));
  auto stored_keys = service->subscribe_trajectories();
  log::Capture capture;
  await_on(runtime_, fetch_all_trajectories(service, now));
  const auto own_before = await_on(runtime_, service->trajectory("voyager-1"));
  ASSERT_FALSE(own_before.empty());
  // Forgets the regular refresh, so that the requests read next are those of the whole flights
  // alone.
  standin_->clear_requests();

  await_on(runtime_, fetch_whole_flights(service, now));

  // Two requests, in catalogue order, from launch to now about the Sun.
  const auto requests = standin_->requests_to(standin::Service::horizons);
  ASSERT_EQ(requests.size(), 2u);
  // Builds the time text expected in a request: 69.184 s are added to UTC, the fraction is dropped
  // and the text is quoted. 12:00:00 UTC becomes '12:01:09' with its date. The same offset serves
  // for the 1977 launch and for `now`.
  const auto tdb_text = [](time::Instant utc) {
    return fmt::format("'{:%Y-%m-%d %H:%M:%S}'", floor<seconds>(utc + milliseconds{69'184}));
  };
  const auto voyager = *service->mission("voyager-1");
  EXPECT_EQ(param(requests[0], "COMMAND"), "-31");
  EXPECT_EQ(param(requests[0], "CENTER"), "500@10");
  EXPECT_EQ(param(requests[0], "START_TIME"), tdb_text(voyager.launch_date));
  EXPECT_EQ(param(requests[0], "STOP_TIME"), tdb_text(now));
  EXPECT_EQ(param(requests[1], "COMMAND"), "-900");
  // A 3-hour step gives eight steps a day, so 100 days make 800 steps and, with both ends, the 801
  // samples expected below.
  EXPECT_EQ(param(requests[1], "STEP_SIZE"), "3h");

  // Stored beside the mission's own samples, which are as they were.
  const auto flight = await_on(runtime_, service->trajectory("voyager-1-flight"));
  ASSERT_FALSE(flight.empty());
  // At 3-hour steps a flight since 1977 would need well over 100,000 samples. Fewer than 1000
  // shows that the step grows with the length of the flight.
  EXPECT_LT(flight.size(), 1000u);
  EXPECT_GT(flight.size(), 900u);
  // The request carries whole seconds, rounded down, so the first sample may lie a fraction of a
  // second before the launch; by the same rounding the last one does not pass `now`.
  EXPECT_LE(abs(flight.front().timestamp - voyager.launch_date), seconds{1});
  EXPECT_LE(flight.back().timestamp, now);
  EXPECT_TRUE(std::ranges::all_of(flight, [](const auto& p) { return p.series_key == "voyager-1-flight"; }));
  EXPECT_EQ(await_on(runtime_, service->trajectory("hundred-days-flight")).size(), 801u);
  EXPECT_TRUE(await_on(runtime_, service->trajectory("eighty-nine-days-flight")).empty());
  EXPECT_TRUE(await_on(runtime_, service->trajectory("jwst-flight")).empty());
  EXPECT_EQ(await_on(runtime_, service->trajectory("voyager-1")), own_before);
  const auto first = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(first);
  // One key for each of the four missions; none is a crewed lunar flight, so there is no Moon
  // series.
  EXPECT_EQ(first->keys.size(), 4u);  // the regular refresh
  const auto flights = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(flights);
  EXPECT_EQ(flights->keys, (std::vector<std::string>{"voyager-1-flight", "hundred-days-flight"}));
  const auto lines = capture.messages(kLogTarget);
  EXPECT_THAT(lines, Contains(fmt::format("Fetching the whole flight of Voyager 1 (NAIF -31, step {})",
                                          param(requests[0], "STEP_SIZE"))));
  EXPECT_THAT(lines, Contains(fmt::format("  Got {} points of the whole flight of Voyager 1", flight.size())));

  // Later refreshes keep the flights; the next fetch of them is a day later.
  standin_->clear_requests();
  // An hour later and one minute short of a day: neither is due. Each round also runs the regular
  // refresh, which replaces the store and must carry the flights over unchanged.
  for (const minutes later : {minutes{60}, minutes{23 * 60 + 59}}) {
    await_on(runtime_, fetch_all_trajectories(service, now + later));
    await_on(runtime_, fetch_whole_flights(service, now + later));
    EXPECT_EQ(flight_requests(*standin_), 0u) << later.count() << " min";
    EXPECT_EQ(await_on(runtime_, service->trajectory("voyager-1-flight")), flight) << later.count() << " min";
  }
  // Exactly 24 hours counts as due, so both flights are asked for again.
  await_on(runtime_, fetch_whole_flights(service, now + hours{24}));
  EXPECT_EQ(flight_requests(*standin_), 2u);
  // The launch is fixed while `now` moved on a day: 101 days of eight steps make 808, and one more
  // sample for the end.
  EXPECT_EQ(await_on(runtime_, service->trajectory("hundred-days-flight")).size(), 809u);  // eight more 3-hour steps
}

// A failed whole flight is logged like any series, leaves the mission's own
// samples and the Horizons status alone, and is asked for again only a day
// later, or once the catalogue has changed what to fetch.
TEST_F(TrajectoryRefreshTest, AFailedWholeFlightIsLoggedAndNotRetriedBeforeItsTime) {
  auto service = make_service();
  const auto now = time::now();
  auto missions = far_and_near_missions(service, now);
  missions.resize(1);  // Voyager 1
  service->catalogue.replace(missions);
  await_on(runtime_, fetch_all_trajectories(service, now));
  const auto own_before = await_on(runtime_, service->trajectory("voyager-1"));
  ASSERT_FALSE(own_before.empty());
  // Taken after a good refresh, so the comparison further down shows that the failed flight
  // altered no field of the status.
  const auto status_before = service->status();
  // Subscribed after the first refresh, so that run's announcement is not among the four counted
  // at the end.
  auto stored_keys = service->subscribe_trajectories();

  standin_->fail_horizons_for(-31);
  // The counts of flight requests below add up from here, as the requests are not cleared again in
  // this test.
  standin_->clear_requests();
  log::Capture capture;
  await_on(runtime_, fetch_whole_flights(service, now));
  EXPECT_EQ(flight_requests(*standin_), 1u);
  const auto lines = capture.messages(kLogTarget);
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("  Whole flight fetch failed for Voyager 1: Failed to parse Horizons response");
  }));
  // No flight was stored before the failure, so there is nothing to keep and the series stays
  // empty.
  EXPECT_TRUE(await_on(runtime_, service->trajectory("voyager-1-flight")).empty());
  EXPECT_EQ(await_on(runtime_, service->trajectory("voyager-1")), own_before);
  EXPECT_EQ(service->status(), status_before);

  // Horizons answers again; the flight waits for its day all the same.
  standin_->clear_horizons_failures();
  // All three fall within a day of the failed attempt. The regular refreshes in between succeed,
  // which must not make the flight due.
  for (const minutes later : {minutes{5}, minutes{60}, minutes{12 * 60}}) {
    await_on(runtime_, fetch_all_trajectories(service, now + later));
    await_on(runtime_, fetch_whole_flights(service, now + later));
  }
  // Still the one request that failed, with none added by the three runs.
  EXPECT_EQ(flight_requests(*standin_), 1u);
  // Only the size is compared, because each refresh was given a later `now` and its window may
  // have moved with it.
  EXPECT_EQ(await_on(runtime_, service->trajectory("voyager-1")).size(), own_before.size());

  // A catalogue that changes what to fetch lets it try once more, and only once.
  service->fetch_plan_changed();
  await_on(runtime_, fetch_whole_flights(service, now + hours{13}));
  // The attempt an hour earlier succeeded and was recorded with the new count, so neither the
  // change nor the time makes this run fetch.
  await_on(runtime_, fetch_whole_flights(service, now + hours{14}));
  EXPECT_EQ(flight_requests(*standin_), 2u);
  EXPECT_FALSE(await_on(runtime_, service->trajectory("voyager-1-flight")).empty());
  // Nothing was announced for the failure: the first keys after it are the
  // regular refreshes', then the flight stored at last.
  std::vector<std::string> announced;
  // Four announcements: three regular refreshes with one key each, and the flight. Had the failure
  // been announced, its message would come first and spoil the order compared below.
  for (int i = 0; i < 4; ++i) {
    const auto stored = await_on(runtime_, stored_keys.recv());
    ASSERT_TRUE(stored);
    announced.insert(announced.end(), stored->keys.begin(), stored->keys.end());
  }
  EXPECT_EQ(announced, (std::vector<std::string>{"voyager-1", "voyager-1", "voyager-1", "voyager-1-flight"}));
}

// A flight's due time follows the mission's record: a new body or launch is a
// new flight at once, a catalogue change matters only after a failure.
TEST(WholeFlightDue, ByTheLastAttempt) {
  models::Mission mission;
  mission.naif_id = -31;
  mission.launch_date = sys_days{1977y / September / 5};
  const time::Instant at = sys_days{2026y / December / 1};
  // The values are the instant of the attempt, body, launch, whether it failed, and the count of
  // plan changes at the time. This attempt and the next differ only in the failure, so cases that
  // pair them show its effect alone.
  const WholeFlightAttempt fetched{at, -31, mission.launch_date, false, 4};
  const WholeFlightAttempt failed{at, -31, mission.launch_date, true, 4};
  const struct {
    const char* what;
    WholeFlightAttempt last;
    time::Instant now;
    std::uint64_t plan_changes;
    bool due;
  } cases[] = {
      {"an hour after", fetched, at + hours{1}, 4, false},
      {"a day after", fetched, at + hours{24}, 4, true},
      {"a catalogue change after a success", fetched, at + hours{1}, 5, false},
      {"a catalogue change after a failure", failed, at + hours{1}, 5, true},
      {"an hour after a failure", failed, at + hours{1}, 4, false},
      {"another body", {at, -32, mission.launch_date, false, 4}, at + hours{1}, 4, true},
      {"another launch", {at, -31, mission.launch_date + days{1}, false, 4}, at + hours{1}, 4, true},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_flight_due(c.last, mission, c.now, c.plan_changes), c.due) << c.what;
}

// An outage from the start: neither phase gets an answer, and whatever was there must survive.
TEST(TrajectoryRefreshUnreachable, KeepsEverySeriesAndTheApproachTimesAndAnnouncesNothing) {
  runtime::Runtime runtime{2};
  auto service = DataService::create(testing::unreachable_settings()).value();
  const horizons::ClosestApproach earlier{time::now(), 1.0};
  // Puts in a record no search could confirm here, so its survival shows that an empty result does
  // not replace the map.
  service->approach_times.replace({{"artemis-2::x", earlier}});
  await_on(runtime, [](std::shared_ptr<DataService> s) -> asio::awaitable<void> {
    auto guard = co_await s->trajectory_store.write();
    // One bare sample under a mission's own key is enough: the fetch for that key fails, so the
    // sample must be kept.
    horizons::TrajectoryPoint point;
    point.series_key = "artemis-2";
    guard->push_back(point);
  }(service));
  auto signals = service->subscribe_missions();
  auto stored_keys = service->subscribe_trajectories();
  // The status has its own subscription, as it is the one channel on which this run is expected to
  // send something.
  auto statuses = service->subscribe_status();

  log::Capture capture;
  await_on(runtime, fetch_all_trajectories(service));

  EXPECT_EQ(await_on(runtime, service->trajectory("artemis-2")).size(), 1u);
  // With no record found the refresh returns before it would replace the approach times.
  EXPECT_EQ(service->approach_times.copy().size(), 1u);
  // Nothing was sent: the first value each receiver sees is a later one.
  (void)service->missions_sender.send(CatalogueChanged{});
  (void)await_on(runtime, signals.recv());
  (void)service->trajectories_sender.send(TrajectoriesStored{{"later"}, {}});
  // Had the refresh announced keys of its own, they would be received here before "later".
  EXPECT_EQ(await_on(runtime, stored_keys.recv())->keys, std::vector<std::string>{"later"});
  // The failure was announced, with its cause.
  const auto status = await_on(runtime, statuses.recv());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->horizons.failing());
  // No run of this service has ever succeeded, so the time of the last success stays unset beside
  // the error.
  EXPECT_FALSE(status->horizons.last_success);
  EXPECT_TRUE(status->horizons.error && !status->horizons.error->empty());
  const auto lines = capture.messages(kLogTarget);
  EXPECT_THAT(lines, Contains("Trajectory cache updated: 1 total points (1 kept from before for series that failed)"));
  // The second phase runs even when every fetch of the first has failed: each of the three
  // milestones to be searched is tried and logged.
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("  Approach computation failed for "); }), 3);
}

// What a catalogue change must be followed by: a new fetch only when it
// changes what is asked of Horizons.
TEST(SameFetchPlan, OnlyWhatIsAskedOfHorizonsCounts) {
  const auto base = missions_config::read_bundled_missions().value();
  struct Case {
    const char* change;
    // Changes the copy in place. An edit that finds nothing to change leaves the catalogues equal,
    // which suits only cases that expect `same`.
    std::function<void(std::vector<models::Mission>&)> apply;
    bool same;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}, true},
      {"a description", [](auto& m) { m[0].description += " (updated)"; }, true},
      {"a crew member's bio", [](auto& m) { if (!m[0].crew.empty()) m[0].crew[0].bio = "x"; }, true},
      {"a milestone without an approach", [](auto& m) {
         for (auto& milestone : m[0].milestones) {
           if (!milestone.horizons_approach_naif) milestone.description = "x";
         }
       }, true},
      {"an id", [](auto& m) { m[2].id += "-b"; }, false},
      {"a NAIF id", [](auto& m) { m[2].naif_id += 1; }, false},
      {"a type", [](auto& m) { m[2].mission_type = models::MissionType::flyby; }, false},
      {"a launch", [](auto& m) { m[0].launch_date += std::chrono::hours{24}; }, false},
      {"an approach's date", [](auto& m) {
         for (auto& milestone : m[0].milestones) {
           // Shifts the hint by an hour through met_seconds, which same_fetch_plan compares just
           // as it does the date.
           if (milestone.horizons_approach_naif) milestone.met_seconds = milestone.met_seconds.value_or(0) + 3600;
         }
       }, false},
      {"one mission fewer", [](auto& m) { m.pop_back(); }, false},
      {"the order", [](auto& m) { std::swap(m[0], m[1]); }, false},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that changes do not pile up.
    auto changed = base;
    c.apply(changed);
    EXPECT_EQ(same_fetch_plan(base, changed), c.same) << c.change;
  }
}

// A hand-written Horizons stand-in for the milestone rules: every answer is a
// table with no rows, and the test reads which requests were made.
TEST(TrajectoryRefreshMilestones, SkipsCompletedAndHintlessMilestonesAndStopsAfterAnEmptyCoarsePass) {
  // The answer has the start and end markers of a Horizons table with nothing between them, so a
  // search succeeds but finds no sample.
  test_server::Server horizons([](const test_server::Request&) {
    return test_server::Response::text(R"({"result":"header\n$$SOE\n$$EOE\n"})");
  });
  runtime::Runtime runtime{2};
  auto settings = testing::unreachable_settings();
  settings.horizons_url = horizons.url("/api/horizons.api");
  auto service = DataService::create(settings).value();

  models::Mission mission = *service->mission("psyche");
  // Any type but crewed_lunar avoids a Moon fetch, which leaves one request for the mission
  // itself.
  mission.mission_type = models::MissionType::flyby;
  // Leaves the date unset, so met_seconds is the only possible source of a hint.
  const auto milestone = [](std::string name, models::MilestoneStatus status, std::optional<double> met) {
    models::Milestone m;
    m.name = std::move(name);
    m.status = status;
    m.met_seconds = met;
    m.horizons_approach_naif = 499;
    return m;
  };
  // "done" has a usable hint, so only its status can rule it out. "no hint" is still open and
  // fails for want of a time. "empty coarse" passes both tests, in_progress being as good as
  // upcoming.
  mission.milestones = {milestone("done", models::MilestoneStatus::completed, 100.0),
                        milestone("no hint", models::MilestoneStatus::upcoming, std::nullopt),
                        milestone("empty coarse", models::MilestoneStatus::in_progress, 1.9)};
  service->catalogue.replace({mission});

  log::Capture capture;
  await_on(runtime, fetch_all_trajectories(service));

  const auto requests = horizons.requests();
  // A fine pass would have been a third request; with no rows in the coarse one there is nothing
  // to refine.
  ASSERT_EQ(requests.size(), 2u);  // the mission's own fetch, one coarse pass
  const auto coarse = standin::decode_query(requests[1].query);
  EXPECT_EQ(standin::query_param(coarse, "STEP_SIZE"), "1h");
  // met_seconds 1.9 hints at launch + 1 s; the window is ±3 days, in TDB.
  const auto start_utc = mission.launch_date + seconds{1} - days{3};
  const auto start_tdb = floor<seconds>(start_utc + milliseconds{69'184});
  EXPECT_EQ(standin::query_param(coarse, "START_TIME"), fmt::format("'{:%Y-%m-%d %H:%M:%S}'", start_tdb));
  const auto lines = capture.messages(kLogTarget);
  EXPECT_THAT(lines, Contains("No date hint for Psyche/no hint \u2014 skipping approach computation"));
  EXPECT_THAT(lines, Contains("  No approach data in window for Psyche/empty coarse"));
  // The completed milestone leaves no trace in the log at all, unlike the one without a hint.
  EXPECT_FALSE(std::ranges::any_of(lines, [](const std::string& l) { return l.find("/done") != std::string::npos; }));
}

}  // namespace
}  // namespace zenvara_core::service

namespace zenvara_core::service {
namespace {

// A hint is used only when it and its ±3-day window are instants; anything
// else is no hint (and its warning), never a wrapped date decades away.
TEST(ApproachDateHint, UnusableHintsAreNoHints) {
  models::Mission mission;
  mission.launch_date = sys_days{2026y / April / 1} + 22h + 35min + 12s;
  // The largest whole number of seconds after launch at which the hint still has three days to
  // spare before the last instant. One second more and the window's end no longer exists;
  // `first_met` is its counterpart at the early end.
  const std::int64_t last_met = time::whole_seconds_between(time::kLatest - days{3}, mission.launch_date);
  const std::int64_t first_met = time::whole_seconds_between(time::kEarliest + days{3}, mission.launch_date);
  // Over three centuries of seconds overflow nanoseconds when added whole;
  // two halves each fit.
  const auto launch_plus = [&](std::int64_t s) { return mission.launch_date + seconds{s / 2} + seconds{s - s / 2}; };
  // 5e11 is turned away by the checked addition, 1e300 already by the limit ahead of the
  // conversion to an integer. The date one day before the last instant is itself representable,
  // but its window would end two days beyond, so it is no hint either.
  const struct {
    const char* what;
    std::optional<double> met_seconds;
    std::optional<time::Instant> date;
    std::optional<time::Instant> hint;
  } cases[] = {
      {"met_seconds 5e11", 5e11, std::nullopt, std::nullopt},
      {"met_seconds -5e11", -5e11, std::nullopt, std::nullopt},
      {"met_seconds 1e300", 1e300, std::nullopt, std::nullopt},
      {"met_seconds just inside the range", static_cast<double>(last_met), std::nullopt,
       launch_plus(last_met)},
      {"met_seconds just outside the range", static_cast<double>(last_met + 1), std::nullopt, std::nullopt},
      {"negative met_seconds just inside", static_cast<double>(first_met), std::nullopt,
       launch_plus(first_met)},
      {"negative met_seconds just outside", static_cast<double>(first_met - 1), std::nullopt, std::nullopt},
      {"date a day before the last instant", std::nullopt, time::kLatest - days{1}, std::nullopt},
      {"date three days inside", std::nullopt, time::kLatest - days{3}, time::kLatest - days{3}},
  };
  for (const auto& c : cases) {
    models::Milestone milestone;
    milestone.met_seconds = c.met_seconds;
    milestone.date = c.date;
    EXPECT_EQ(approach_date_hint(mission, milestone), c.hint) << c.what;
  }
}

// Shared by the readers and the refresh; outlives every task that uses it.
struct ReadCheck {
  std::atomic<bool> done{false};
  // Counts reads that found a series partly there; the test demands zero.
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
};

// Reads the two series until told to stop. Both pointers are taken by value, so the coroutine
// keeps the service and the counters alive for as long as it runs.
asio::awaitable<void> read_while_refreshing(std::shared_ptr<DataService> service, std::shared_ptr<ReadCheck> check) {
  while (!check->done.load()) {
    // The two reads are separate, and a refresh may come between them, so each series is judged by
    // itself and never against the other.
    const auto own = co_await service->trajectory("artemis-2");
    const auto moon = co_await service->trajectory("artemis-2-moon");
    // Each read sees one whole store: the series is absent or complete.
    if ((own.size() != 0 && own.size() != 241) || (moon.size() != 0 && moon.size() != 241)) check->torn.fetch_add(1);
    check->reads.fetch_add(1);
    (void)service->missions();
    // Give the pool's threads back now and then, or readers could starve the refresh.
    co_await runtime::sleep_for(std::chrono::milliseconds{1});
  }
}

asio::awaitable<void> refresh_then_stop_readers(std::shared_ptr<DataService> service, std::shared_ptr<ReadCheck> check,
                                                int runs) {
  for (int i = 0; i < runs; ++i) co_await fetch_all_trajectories(service);
  // Set only after the last run, so the readers keep reading through every swap of the store.
  check->done.store(true);
}

// Three readers against three refreshes in a row, all on the fixture's runtime.
TEST_F(TrajectoryRefreshTest, ReadersNeverSeeAHalfReplacedStore) {
  auto service = make_service();
  auto missions = service->catalogue.copy();
  // Keeps Artemis II, the first mission, and with it the Moon series the readers look for, plus
  // one more mission; fewer requests make each refresh shorter.
  missions.resize(2);
  service->catalogue.replace(missions);
  auto check = std::make_shared<ReadCheck>();
  std::vector<std::future<void>> readers;
  for (int i = 0; i < 3; ++i) {
    // The future is what lets the test wait for a reader and receive any exception it threw.
    readers.push_back(asio::co_spawn(runtime_.executor(), read_while_refreshing(service, check), asio::use_future));
  }
  await_on(runtime_, refresh_then_stop_readers(service, check, 3));
  for (auto& reader : readers) {
    // A bounded wait: a reader that does not stop fails the test here instead of blocking it in
    // get().
    ASSERT_EQ(reader.wait_for(seconds{60}), std::future_status::ready);
    reader.get();
  }
  EXPECT_EQ(check->torn.load(), 0);
  // Without a single completed read the count of zero above would prove nothing.
  EXPECT_GT(check->reads.load(), 0);
}

}  // namespace
}  // namespace zenvara_core::service
