#include "zenvara_core/service/data_service.hpp"

#include <gtest/gtest.h>

#include "test_support/service_test_support.hpp"
#include "test_support/standin_fixture.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using testing::await_on;

class DataServiceTest : public testing::StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before a service is built on a fixture that is not ready.
    if (HasFatalFailure()) return;
    service_ = make_service();
  }

  // Only the key and the time matter to these tests; minute 1 gives 2 April 2026, 00:01 UTC, which
  // makes the stored order visible.
  horizons::TrajectoryPoint sample(std::string key, int minute) {
    horizons::TrajectoryPoint point;
    point.series_key = std::move(key);
    point.timestamp = time::Instant{sys_days{2026y / April / 2}} + minutes{minute};
    return point;
  }

  std::shared_ptr<DataService> service_;
};

TEST_F(DataServiceTest, StartsWithTheBuiltInCatalogueAndNothingElse) {
  EXPECT_EQ(service_->missions(), missions_config::read_bundled_missions().value());
  EXPECT_EQ(service_->missions().size(), 13u);
  EXPECT_TRUE(await_on(runtime_, service_->trajectory("artemis-2")).empty());
  EXPECT_EQ(standin_->requests_to(standin::Service::dsn).size(), 0u);
  // No snapshot is stored yet, so the query fetches one (and does not store it).
  const auto status = await_on(runtime_, service_->dsn_status());
  EXPECT_FALSE(status.stations.empty());
  EXPECT_EQ(standin_->requests_to(standin::Service::dsn).size(), 1u);
  await_on(runtime_, service_->dsn_status());
  // A second query makes a second request, which shows that the first answer was not stored.
  EXPECT_EQ(standin_->requests_to(standin::Service::dsn).size(), 2u);
}

TEST_F(DataServiceTest, ApproachTimesApplyToMissionsButNotToTheStoredMission) {
  // Needs at least two milestones in the bundled mission: the first is duplicated, and the second
  // must stay unchanged as proof that only milestones with the matching name are touched.
  auto stored = *service_->mission("artemis-2");
  const auto flyby = stored.milestones.at(0);
  // Two milestones of one name share the entry; 1.5 s before launch counts as -1 s.
  stored.milestones.push_back(flyby);
  auto list = service_->catalogue.copy();
  for (auto& mission : list) {
    if (mission.id == "artemis-2") mission = stored;
  }
  service_->catalogue.replace(list);
  const auto instant = stored.launch_date - milliseconds{1500};
  service_->approach_times.replace({{approach_key("artemis-2", flyby.name), {instant, 6543.0}}});

  for (const auto& mission : service_->missions()) {
    if (mission.id != "artemis-2") continue;
    const auto& first = mission.milestones.front();
    const auto& copy = mission.milestones.back();
    EXPECT_EQ(first.date, instant);
    EXPECT_EQ(first.met_seconds, -1.0);
    EXPECT_EQ(copy.date, instant);
    EXPECT_EQ(copy.met_seconds, -1.0);
    EXPECT_EQ(mission.milestones.at(1), stored.milestones.at(1));
  }
  // The instants were applied to the copy that missions() returned, so the stored mission still
  // has its catalogue dates.
  EXPECT_EQ(service_->mission("artemis-2"), stored);
}

TEST_F(DataServiceTest, MissionLookupIsExact) {
  EXPECT_TRUE(service_->mission("artemis-2"));
  EXPECT_FALSE(service_->mission("Artemis-2"));
  EXPECT_FALSE(service_->mission(""));
}

TEST_F(DataServiceTest, TrajectoryCopiesOnlyTheKeysSamplesInOrder) {
  await_on(runtime_, [](std::shared_ptr<DataService> service, std::vector<horizons::TrajectoryPoint> points)
                         -> asio::awaitable<void> {
    // The service and the points come in as parameters, which the coroutine frame keeps; captures
    // would live only as long as the lambda object. The write lock ends with the coroutine, before
    // the queries read the store.
    auto guard = co_await service->trajectory_store.write();
    *guard = std::move(points);
  }(service_, {sample("artemis-2", 0), sample("artemis-2-moon", 0), sample("artemis-2", 1), sample("juno", 0)}));
  const auto own = await_on(runtime_, service_->trajectory("artemis-2"));
  ASSERT_EQ(own.size(), 2u);
  EXPECT_LT(own[0].timestamp, own[1].timestamp);
  const auto moon = await_on(runtime_, service_->trajectory("artemis-2-moon"));
  ASSERT_EQ(moon.size(), 1u);
  EXPECT_EQ(moon[0].series_key, "artemis-2-moon");
  // A prefix of stored keys is not a match: "artemis" names no series itself.
  EXPECT_TRUE(await_on(runtime_, service_->trajectory("artemis")).empty());
}

// A key answers only for a series of the catalogue: samples left under a key
// that names none (a mission gone from the catalogue) are not handed out.
TEST_F(DataServiceTest, KeysThatNameNoSeriesGiveNothing) {
  await_on(runtime_, [](std::shared_ptr<DataService> service, std::vector<horizons::TrajectoryPoint> points)
                         -> asio::awaitable<void> {
    auto guard = co_await service->trajectory_store.write();
    *guard = std::move(points);
  }(service_, {sample("voyager-1-flight", 0), sample("gone", 0), sample("jwst-flight", 0), sample("approach-coarse", 0)}));
  // An empty answer has two causes, which names_series tells apart: "voyager-1" is a series with
  // no samples stored, while "gone" has a sample stored but is no series.
  const struct {
    const char* key;
    bool names_series;
    std::size_t samples;
  } cases[] = {
      {"voyager-1-flight", true, 1}, {"voyager-1", true, 0}, {"artemis-2-moon", true, 0},
      {"gone", false, 0},            {"jwst-flight", false, 0}, {"approach-coarse", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service_->names_series(c.key), c.names_series) << c.key;
    EXPECT_EQ(await_on(runtime_, service_->trajectory(c.key)).size(), c.samples) << c.key;
  }
}

TEST(DataServiceFailures, DsnFetchFailureGivesAnEmptySnapshotAndOneErrorLine) {
  runtime::Runtime runtime{2};
  // Set up before create() so that the "Loaded" line is captured too; the two lines expected below
  // are that one and the single fetch error.
  log::Capture capture;
  auto service = DataService::create(testing::unreachable_settings()).value();
  const auto before = time::now();
  const auto status = await_on(runtime, service->dsn_status());
  EXPECT_TRUE(status.stations.empty());
  EXPECT_GE(status.timestamp, before);
  const auto lines = capture.messages(kLogTarget);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Loaded 13 bundled missions");
  EXPECT_TRUE(lines[1].starts_with("DSN fetch failed: HTTP request failed: ")) << lines[1];
}

}  // namespace
}  // namespace zenvara_core::service
