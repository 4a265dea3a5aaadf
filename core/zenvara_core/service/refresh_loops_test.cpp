#include "zenvara_core/service/refresh_loops.hpp"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "standin/query.hpp"
#include "test_server/server.hpp"
#include "test_support/service_test_support.hpp"
#include "test_support/standin_fixture.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using ::testing::Contains;
using testing::await_on;

// How long a test waits for a loop to get somewhere before it fails.
constexpr milliseconds kLimit{20'000};

std::size_t count_of(const log::Capture& capture, std::string_view message) {
  return static_cast<std::size_t>(std::ranges::count(capture.messages(kLogTarget), std::string(message)));
}

// Waits until the capture holds `message` at least `count` times. For the
// tests whose only outcome is the log: a capture announces nothing, so this
// looks again every millisecond.
bool logged(const log::Capture& capture, std::string_view message, std::size_t count) {
  const auto deadline = steady_clock::now() + kLimit;
  while (count_of(capture, message) < count) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class RefreshLoopsTest : public testing::StandinTest {
 protected:
  // The loops never end: stop the runtime and wait for its threads to leave
  // the handlers they are in, so no loop can start another request; then let
  // the requests in flight hand back their results before the pool goes away.
  // The HTTP engine counts them but announces nothing, so this looks again
  // every millisecond.
  void TearDown() override {
    runtime_.stop();
    runtime_.join();
    const auto deadline = steady_clock::now() + kLimit;
    while (http::requests_in_flight() != 0 && steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(http::requests_in_flight(), 0u);
  }

  std::optional<models::DsnStatus> stored_snapshot(const std::shared_ptr<DataService>& service) {
    return await_on(runtime_, [](std::shared_ptr<DataService> s) -> asio::awaitable<std::optional<models::DsnStatus>> {
      auto guard = co_await s->dsn_snapshot.read();
      co_return *guard;
    }(service));
  }

  log::Capture capture_;
};

TEST_F(RefreshLoopsTest, DsnPollStoresAndSendsEverySnapshotAndKeepsItOnFailure) {
  settings_.dsn_period = milliseconds{40};
  auto service = make_service();
  auto receiver = service->subscribe_dsn();
  runtime_.spawn("dsn_poll_loop", dsn_poll_loop(service));

  const auto first = await_on(runtime_, receiver.recv());
  ASSERT_TRUE(first);
  const auto second = await_on(runtime_, receiver.recv());
  ASSERT_TRUE(second);
  EXPECT_EQ(first->stations.size(), second->stations.size());
  EXPECT_TRUE(stored_snapshot(service));
  const auto fine = service->status().dsn;
  EXPECT_TRUE(fine.last_success && !fine.failing());
  EXPECT_GT(fine.next_attempt, fine.last_success);
  // Logged before the snapshot is sent.
  EXPECT_TRUE(std::ranges::any_of(capture_.messages(kLogTarget),
                                  [](const std::string& l) { return l.starts_with("DSN update: 3 stations, "); }));

  // While the feed fails the last good snapshot stays and nothing is sent.
  // Every request from here on fails, and the loop asks again only after the
  // poll of the one before has ended.
  standin_->fail_dsn(standin::DsnFailure::malformed_xml);
  const auto dsn_requests_good = standin_->requests_to(standin::Service::dsn).size();
  ASSERT_TRUE(standin_->wait_for_requests_to(standin::Service::dsn, dsn_requests_good + 2, kLimit));
  EXPECT_TRUE(std::ranges::any_of(capture_.messages(kLogTarget),
                                  [](const std::string& l) { return l.starts_with("DSN poll failed: "); }));
  const auto failing = service->status().dsn;
  EXPECT_TRUE(failing.failing());
  ASSERT_TRUE(failing.error);
  EXPECT_THAT(*failing.error, ::testing::HasSubstr("Failed to parse DSN XML"));
  const auto kept = stored_snapshot(service);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->stations.empty());
  EXPECT_EQ(await_on(runtime_, service->dsn_status()), *kept);

  // Back again: the next value after the failures is a fresh one.
  standin_->fail_dsn(std::nullopt);
  const auto dsn_requests_before = standin_->requests_to(standin::Service::dsn).size();
  ASSERT_TRUE(standin_->wait_for_requests_to(standin::Service::dsn, dsn_requests_before + 2, kLimit));
  auto next = await_on(runtime_, receiver.recv());
  while (next && next->timestamp <= kept->timestamp) next = await_on(runtime_, receiver.recv());
  EXPECT_TRUE(next || next.error().kind == runtime::broadcast::RecvErrorKind::lagged);
  EXPECT_FALSE(service->status().dsn.failing());
}

TEST_F(RefreshLoopsTest, CatalogueLoopReplacesTheListAndReportsEachLoad) {
  auto one = missions_config::read_bundled_missions().value();
  one.resize(1);
  standin_->set_catalogue_json(models::write_catalogue(one, 2));
  auto client = http::Client::create(missions_config::remote_client_options());
  ASSERT_TRUE(client);
  settings_.loader = missions_config::MissionsLoader(
      missions_config::MissionsLoader::Remote{standin_->missions_url(), std::move(*client)});
  settings_.missions_period = milliseconds{60};
  auto service = make_service();
  runtime_.spawn("missions_refresh_loop", missions_refresh_loop(service));

  // The initial load and two updates have ended once the fourth request comes.
  ASSERT_TRUE(standin_->wait_for_requests_to(standin::Service::missions, 4, kLimit));
  EXPECT_GE(count_of(capture_, "Missions config: updated successfully"), 2u);
  EXPECT_EQ(service->catalogue.copy(), one);
  EXPECT_EQ(count_of(capture_, "Missions config: initial load complete"), 1u);
  EXPECT_GE(count_of(capture_, "Missions config: checking for updates..."), 2u);
}

// A loaded catalogue that asks Horizons for other things is fetched soon
// after it arrives, not a whole trajectory period later; one that changes
// only texts is announced to the pages but fetches nothing.
TEST_F(RefreshLoopsTest, ACatalogueThatChangesWhatToFetchIsFetchedSoon) {
  auto two = missions_config::read_bundled_missions().value();
  two.resize(2);
  // This test follows the regular series; whole flights have their own.
  settings_.whole_flights = false;
  auto client = http::Client::create(missions_config::remote_client_options());
  ASSERT_TRUE(client);
  settings_.loader = missions_config::MissionsLoader(
      missions_config::MissionsLoader::Remote{standin_->missions_url(), std::move(*client)});
  settings_.trajectory_period = hours{1};
  settings_.missions_period = milliseconds{100};
  settings_.catalogue_refresh_delay = milliseconds{30};
  auto service = make_service();
  auto stored_keys = service->subscribe_trajectories();
  auto catalogue_changes = service->subscribe_missions();
  runtime_.spawn("trajectory_refresh_loop", trajectory_refresh_loop(service));
  // The first refresh runs on the built-in catalogue.
  const auto first = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->keys.size(), 14u);

  // The same missions with another description: announced, nothing fetched.
  auto texts_only = missions_config::read_bundled_missions().value();
  texts_only[3].description = "Rewritten.";
  standin_->set_catalogue_json(models::write_catalogue(texts_only, 2));
  runtime_.spawn("missions_refresh_loop", missions_refresh_loop(service));
  ASSERT_TRUE(standin_->wait_for_requests_to(standin::Service::missions, 2, kLimit));
  // The first value may be the first refresh's approach times; a catalogue
  // change follows it.
  ASSERT_TRUE(await_on(runtime_, catalogue_changes.recv()));
  EXPECT_EQ(count_of(capture_, "Missions config: the missions to fetch changed; refreshing trajectory data"), 0u);
  EXPECT_EQ(service->catalogue.copy(), texts_only);

  // Two missions only: fetched at once.
  standin_->set_catalogue_json(models::write_catalogue(two, 2));
  const auto second = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->keys, (std::vector<std::string>{two[0].id, two[0].id + "-moon", two[1].id}));
  EXPECT_GE(count_of(capture_, "Refreshing trajectory data early: the catalogue changed what to fetch"), 1u);
  EXPECT_EQ(count_of(capture_, "Refreshing trajectory data..."), 0u);
  const auto catalogue = service->status().catalogue;
  EXPECT_TRUE(catalogue.configured && catalogue.last_success && !catalogue.failing());
}

// A refresh in which Horizons answered nothing is tried again after the
// retry delay, and the status says when.
TEST_F(RefreshLoopsTest, AFailedTrajectoryRefreshIsRetriedSoon) {
  auto one = missions_config::read_bundled_missions().value();
  settings_.trajectory_period = hours{1};
  settings_.trajectory_retry_delay = milliseconds{200};
  auto service = make_service();
  one.resize(1);
  service->catalogue.replace(one);
  standin_->fail_horizons_for(one[0].naif_id);
  standin_->fail_horizons_for(301);  // its Moon
  auto stored_keys = service->subscribe_trajectories();
  runtime_.spawn("trajectory_refresh_loop", trajectory_refresh_loop(service));

  ASSERT_TRUE(logged(capture_, "Trajectory cache updated: 0 total points", 1));
  const auto deadline = steady_clock::now() + kLimit;
  while (!service->status().horizons.next_attempt && steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const auto failed = service->status().horizons;
  EXPECT_TRUE(failed.failing());
  ASSERT_TRUE(failed.next_attempt && failed.last_error);
  EXPECT_LT(*failed.next_attempt - *failed.last_error, minutes{1});

  standin_->clear_horizons_failures();
  const auto stored = await_on(runtime_, stored_keys.recv());
  ASSERT_TRUE(stored);
  EXPECT_THAT(stored->keys, Contains(one[0].id));
  EXPECT_GE(count_of(capture_, "Refreshing trajectory data early: the last refresh failed"), 1u);
  EXPECT_FALSE(service->status().horizons.failing());
}

// A whole flight that Horizons refuses is asked for once, however often the
// loop runs, and its failure neither marks the refresh as failed nor brings
// an early retry.
TEST_F(RefreshLoopsTest, AFailingWholeFlightIsNotRetriedByTheLoop) {
  std::atomic<int> flight_requests{0};
  test_server::Server horizons([&](const test_server::Request& request) {
    const auto step = standin::query_param(standin::decode_query(request.query), "STEP_SIZE");
    // Voyager's own table is weekly; the whole flight is the other one.
    if (step != "7d") {
      ++flight_requests;
      return test_server::Response::text(R"({"message":"Too many requests"})", 503);
    }
    return test_server::Response::text(R"({"result":"header\n$$SOE\n$$EOE\n"})");
  });
  settings_.horizons_url = horizons.url("/api/horizons.api");
  settings_.trajectory_period = milliseconds{50};
  settings_.trajectory_retry_delay = milliseconds{10};
  auto service = make_service();
  auto voyager = *service->mission("voyager-1");
  voyager.milestones.clear();
  service->catalogue.replace({voyager});
  runtime_.spawn("trajectory_refresh_loop", trajectory_refresh_loop(service));

  ASSERT_TRUE(logged(capture_, "Trajectory cache updated: 0 total points", 6));
  EXPECT_EQ(flight_requests.load(), 1);
  EXPECT_EQ(count_of(capture_, "  Whole flight fetch failed for Voyager 1: Horizons API returned an error: Too many requests"), 1u);
  EXPECT_EQ(count_of(capture_, "Refreshing trajectory data early: the last refresh failed"), 0u);
  EXPECT_FALSE(service->status().horizons.failing());
}

TEST_F(RefreshLoopsTest, CatalogueLoopWithoutASourceKeepsTheBuiltInList) {
  settings_.missions_period = milliseconds{30};
  auto service = make_service();
  runtime_.spawn("missions_refresh_loop", missions_refresh_loop(service));
  ASSERT_TRUE(logged(capture_, "Missions config: checking for updates...", 3));
  EXPECT_EQ(service->catalogue.copy().size(), 13u);
  EXPECT_EQ(count_of(capture_, "Missions config: initial load complete"), 0u);
  EXPECT_EQ(count_of(capture_, "Missions config: updated successfully"), 0u);
  EXPECT_FALSE(service->status().catalogue.configured);
  EXPECT_FALSE(service->status().catalogue.last_error);
}

TEST_F(RefreshLoopsTest, TrajectoryLoopWaitsAFullPeriodAfterTheFirstRun) {
  settings_.trajectory_period = milliseconds{300};
  auto service = make_service();
  auto missions = service->catalogue.copy();
  missions.resize(1);
  service->catalogue.replace(missions);
  // Each run ends by announcing the closest approach it found.
  auto runs = service->subscribe_missions();
  runtime_.spawn("trajectory_refresh_loop", trajectory_refresh_loop(service));

  ASSERT_TRUE(await_on(runtime_, runs.recv()));
  ASSERT_TRUE(await_on(runtime_, runs.recv()));
  // A run begins with the mission's own series; the second began a full
  // period after the first run's last request.
  const auto requests = standin_->requests_to(standin::Service::horizons);
  std::vector<std::size_t> run_starts;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].param("COMMAND") == "-1024" && requests[i].param("CENTER") == "500@399") run_starts.push_back(i);
  }
  ASSERT_GE(run_starts.size(), 2u);
  const auto& second = requests[run_starts[1]];
  EXPECT_GE(second.received_at - requests[run_starts[1] - 1].received_at, milliseconds{250});
  EXPECT_GE(count_of(capture_, "Trajectory cache updated: 482 total points"), 2u);
  EXPECT_GE(count_of(capture_, "Refreshing trajectory data..."), 1u);
}

TEST_F(RefreshLoopsTest, StartBackgroundTasksRunsAllThree) {
  settings_.horizons_url = testing::unreachable_url("/api/horizons.api");
  auto service = make_service();
  auto receiver = service->subscribe_dsn();
  start_background_tasks(runtime_.executor(), service);
  EXPECT_TRUE(await_on(runtime_, receiver.recv()));
  EXPECT_TRUE(logged(capture_, "Trajectory cache updated: 0 total points", 1));
  EXPECT_EQ(count_of(capture_, "Trajectory cache updated: 0 total points"), 1u);
}

}  // namespace
}  // namespace zenvara_core::service

namespace zenvara_core::service {
namespace {

asio::awaitable<void> failing_cycle(std::exception_ptr failure, int& runs) {
  ++runs;
  std::rethrow_exception(failure);
  co_return;
}

asio::awaitable<void> cycles(std::vector<std::exception_ptr> failures, int& runs) {
  for (auto& failure : failures) co_await run_cycle("dsn_poll_loop", failing_cycle(failure, runs));
}

// What ends one cycle does not end the loop: every cycle runs, each failure
// is one error line with its cause.
TEST(RunCycle, AnExceptionEndsOnlyItsCycle) {
  runtime::Runtime runtime{1};
  log::Capture capture;
  int runs = 0;
  testing::await_on(runtime, cycles({std::make_exception_ptr(std::bad_alloc()),
                                     std::make_exception_ptr(std::runtime_error("store index out of range")),
                                     std::make_exception_ptr(42)},
                                    runs));
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(capture.records(),
            (std::vector<log::Record>{
                {log::Level::error, kLogTarget, "dsn_poll_loop: this cycle failed: std::bad_alloc; going on at the next tick"},
                {log::Level::error, kLogTarget,
                 "dsn_poll_loop: this cycle failed: store index out of range; going on at the next tick"},
                {log::Level::error, kLogTarget,
                 "dsn_poll_loop: this cycle failed: unknown exception; going on at the next tick"}}));
}

}  // namespace
}  // namespace zenvara_core::service
