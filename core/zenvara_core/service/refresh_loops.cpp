#include "zenvara_core/service/refresh_loops.hpp"

#include <exception>
#include <numeric>
#include <string>

#include <asio/this_coro.hpp>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/runtime/ticker.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace zenvara_core::service {

namespace {

asio::awaitable<void> poll_dsn_once(std::shared_ptr<DataService> service) {
  auto fetched = co_await service->dsn_client.fetch_status();
  if (!fetched) {
    log::error(kLogTarget, "DSN poll failed: {}", fetched.error());
    co_return;
  }
  const models::DsnStatus& snapshot = *fetched;
  const auto dishes = std::accumulate(snapshot.stations.begin(), snapshot.stations.end(), std::size_t{0},
                                      [](std::size_t sum, const auto& s) { return sum + s.dishes.size(); });
  log::debug(kLogTarget, "DSN update: {} stations, {} total dishes", snapshot.stations.size(), dishes);
  {
    auto guard = co_await service->dsn_snapshot.write();
    *guard = snapshot;
  }
  // No receiver yet is fine: the snapshot is stored all the same.
  (void)service->dsn_sender.send(std::move(*fetched));
}

asio::awaitable<void> load_missions_once(std::shared_ptr<DataService> service, std::string_view success) {
  auto loaded = co_await service->loader.try_load();
  if (!loaded) co_return;
  service->catalogue.replace(std::move(*loaded));
  log::info(kLogTarget, "{}", success);
}

}  // namespace

asio::awaitable<void> run_cycle(std::string_view loop, asio::awaitable<void> cycle) {
  std::string cause;
  try {
    co_await std::move(cycle);
    co_return;
  } catch (const std::exception& failure) {
    cause = failure.what();
  } catch (...) {
    cause = "unknown exception";
  }
  log::error(kLogTarget, "{}: this cycle failed: {}; going on at the next tick", loop, cause);
}

asio::awaitable<void> dsn_poll_loop(std::shared_ptr<DataService> service) {
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.dsn_period);
  for (;;) {
    co_await ticker.tick();
    co_await run_cycle("dsn_poll_loop", poll_dsn_once(service));
  }
}

asio::awaitable<void> missions_refresh_loop(std::shared_ptr<DataService> service) {
  co_await run_cycle("missions_refresh_loop", load_missions_once(service, "Missions config: initial load complete"));
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.missions_period);
  co_await ticker.tick();  // due at once: the load above was this period's
  for (;;) {
    co_await ticker.tick();
    log::info(kLogTarget, "Missions config: checking for updates...");
    co_await run_cycle("missions_refresh_loop", load_missions_once(service, "Missions config: updated successfully"));
  }
}

asio::awaitable<void> trajectory_refresh_loop(std::shared_ptr<DataService> service) {
  co_await run_cycle("trajectory_refresh_loop", fetch_all_trajectories(service));
  // Created only now, so the next run is a full period after the first ended.
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.trajectory_period);
  co_await ticker.tick();
  for (;;) {
    co_await ticker.tick();
    log::info(kLogTarget, "Refreshing trajectory data...");
    co_await run_cycle("trajectory_refresh_loop", fetch_all_trajectories(service));
  }
}

void start_background_tasks(const asio::any_io_executor& executor, const std::shared_ptr<DataService>& service) {
  runtime::spawn(executor, "dsn_poll_loop", dsn_poll_loop(service));
  runtime::spawn(executor, "trajectory_refresh_loop", trajectory_refresh_loop(service));
  runtime::spawn(executor, "missions_refresh_loop", missions_refresh_loop(service));
}

}  // namespace zenvara_core::service
