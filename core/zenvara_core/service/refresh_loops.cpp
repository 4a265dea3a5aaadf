#include "zenvara_core/service/refresh_loops.hpp"

#include <numeric>

#include <asio/this_coro.hpp>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/runtime/ticker.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace zenvara_core::service {

asio::awaitable<void> dsn_poll_loop(std::shared_ptr<DataService> service) {
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.dsn_period);
  for (;;) {
    co_await ticker.tick();
    auto fetched = co_await service->dsn_client.fetch_status();
    if (!fetched) {
      log::error(kLogTarget, "DSN poll failed: {}", fetched.error());
      continue;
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
}

asio::awaitable<void> missions_refresh_loop(std::shared_ptr<DataService> service) {
  auto loaded = co_await service->loader.try_load();
  if (loaded) {
    service->catalogue.replace(std::move(*loaded));
    log::info(kLogTarget, "Missions config: initial load complete");
  }
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.missions_period);
  co_await ticker.tick();  // due at once: the load above was this period's
  for (;;) {
    co_await ticker.tick();
    log::info(kLogTarget, "Missions config: checking for updates...");
    auto update = co_await service->loader.try_load();
    if (update) {
      service->catalogue.replace(std::move(*update));
      log::info(kLogTarget, "Missions config: updated successfully");
    }
  }
}

asio::awaitable<void> trajectory_refresh_loop(std::shared_ptr<DataService> service) {
  co_await fetch_all_trajectories(service);
  // Created only now, so the next run is a full period after the first ended.
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.trajectory_period);
  co_await ticker.tick();
  for (;;) {
    co_await ticker.tick();
    log::info(kLogTarget, "Refreshing trajectory data...");
    co_await fetch_all_trajectories(service);
  }
}

void start_background_tasks(const asio::any_io_executor& executor, const std::shared_ptr<DataService>& service) {
  runtime::spawn(executor, "dsn_poll_loop", dsn_poll_loop(service));
  runtime::spawn(executor, "trajectory_refresh_loop", trajectory_refresh_loop(service));
  runtime::spawn(executor, "missions_refresh_loop", missions_refresh_loop(service));
}

}  // namespace zenvara_core::service
