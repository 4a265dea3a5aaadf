#include "zenvara_core/service/refresh_loops.hpp"

#include <algorithm>
#include <exception>
#include <numeric>
#include <string>

#include <asio/this_coro.hpp>

#include <fmt/format.h>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/heap.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/runtime/ticker.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace zenvara_core::service {

namespace {

constexpr std::string_view kCatalogueNotLoaded = "The catalogue could not be loaded; the one in force stays";

// The wall-clock instant at which a steady-clock instant will come.
time::Instant wall_time_of(runtime::Ticker::clock::time_point due) {
  const auto ahead = due - runtime::Ticker::clock::now();
  return time::now() + std::chrono::duration_cast<time::Instant::duration>(ahead);
}

asio::awaitable<void> poll_dsn_once(std::shared_ptr<DataService> service, time::Instant next_attempt) {
  auto fetched = co_await service->dsn_client.fetch_status();
  if (!fetched) {
    log::error(kLogTarget, "DSN poll failed: {}", fetched.error());
    service->record_attempt(&ServiceStatus::dsn, fmt::format("{}", fetched.error()), next_attempt);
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
  service->record_attempt(&ServiceStatus::dsn, std::nullopt, next_attempt);
  // No receiver yet is fine: the snapshot is stored all the same.
  (void)service->dsn_sender.send(std::move(*fetched));
}

asio::awaitable<void> load_missions_once(std::shared_ptr<DataService> service, std::string_view success) {
  auto loaded = co_await service->loader.try_load();
  if (!service->loader.has_source()) co_return;  // the built-in catalogue stays, and cannot fail
  const auto next_attempt = time::now() + std::chrono::duration_cast<time::Instant::duration>(
                                              service->settings.missions_period);
  if (!loaded) {
    // The loader has logged the cause.
    service->record_attempt(&ServiceStatus::catalogue, std::string(kCatalogueNotLoaded), next_attempt);
    co_return;
  }
  const auto previous = service->catalogue.copy();
  const bool changed = previous != *loaded;
  const bool refetch = !same_fetch_plan(previous, *loaded);
  service->catalogue.replace(std::move(*loaded));
  log::info(kLogTarget, "{}", success);
  service->record_attempt(&ServiceStatus::catalogue, std::nullopt, next_attempt);
  if (refetch) {
    service->fetch_plan_changed();
    log::info(kLogTarget, "Missions config: the missions to fetch changed; refreshing trajectory data");
    service->trajectory_refresh_request.request(service->settings.catalogue_refresh_delay);
  }
  // Pages reload the catalogue on this, as they do for new approach times.
  if (changed) (void)service->missions_sender.send(CatalogueChanged{});
}

// The regular refresh, then whatever whole flights are due.
asio::awaitable<void> refresh_trajectories(std::shared_ptr<DataService> service) {
  co_await fetch_all_trajectories(service);
  co_await fetch_whole_flights(std::move(service));
  // The answers are parsed and stored: what parsing them took goes back.
  runtime::release_free_heap();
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
    co_await run_cycle("dsn_poll_loop", poll_dsn_once(service, wall_time_of(ticker.next_due())));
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
  co_await run_cycle("trajectory_refresh_loop", refresh_trajectories(service));
  // Created only now, so the next run is a full period after the first ended.
  runtime::Ticker ticker(co_await asio::this_coro::executor, service->settings.trajectory_period);
  co_await ticker.tick();
  auto& early = service->trajectory_refresh_request;
  for (;;) {
    // A refresh in which every request failed (Horizons unreachable) is
    // tried again soon rather than a whole period later.
    const bool retry = service->status().horizons.failing();
    auto planned = ticker.next_due();
    if (retry) {
      const runtime::Wakeup::clock::duration in =
          std::min(service->settings.trajectory_retry_delay, service->settings.trajectory_period);
      early.request(in);
      planned = std::min(planned, runtime::Wakeup::clock::now() + in);
    }
    service->update_status(&ServiceStatus::horizons,
                           [&](SourceStatus& status) { status.next_attempt = wall_time_of(planned); });
    if (co_await early.wait_until(ticker.next_due())) {
      log::info(kLogTarget, "Refreshing trajectory data early: {}",
                retry ? "the last refresh failed" : "the catalogue changed what to fetch");
    } else {
      co_await ticker.tick();
      log::info(kLogTarget, "Refreshing trajectory data...");
    }
    co_await run_cycle("trajectory_refresh_loop", refresh_trajectories(service));
  }
}

void start_background_tasks(const asio::any_io_executor& executor, const std::shared_ptr<DataService>& service) {
  runtime::spawn(executor, "dsn_poll_loop", dsn_poll_loop(service));
  runtime::spawn(executor, "trajectory_refresh_loop", trajectory_refresh_loop(service));
  runtime::spawn(executor, "missions_refresh_loop", missions_refresh_loop(service));
  // Refreshes parse megabytes on the pool's threads; what they free goes
  // back to the system within a minute.
  runtime::spawn(executor, "heap_release_loop", runtime::heap_release_loop(std::chrono::minutes(1)));
}

}  // namespace zenvara_core::service
