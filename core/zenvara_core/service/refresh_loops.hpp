#pragma once
// The three endless tasks that keep the data service current. They meet only
// in the service's stores and never stop.

#include <memory>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "zenvara_core/service/data_service.hpp"

namespace zenvara_core::service {

/// Polls the DSN feed every `dsn_period`, first at once; stores and
/// broadcasts every successful snapshot, equal or not.
asio::awaitable<void> dsn_poll_loop(std::shared_ptr<DataService> service);

/// Loads the catalogue at once, then every `missions_period`.
asio::awaitable<void> missions_refresh_loop(std::shared_ptr<DataService> service);

/// Rebuilds the trajectories at once, then every `trajectory_period` counted
/// from the end of the first run; each run ends with the whole flights that
/// are due.
asio::awaitable<void> trajectory_refresh_loop(std::shared_ptr<DataService> service);

/// Runs one cycle of the loop named `loop`. An exception that escapes it (a
/// bug, or memory running out) ends that cycle only: it is logged at error
/// level with its cause, and the loop goes on with its next tick.
asio::awaitable<void> run_cycle(std::string_view loop, asio::awaitable<void> cycle);

/// Spawns the three loops on `executor`, in the order DSN, trajectories,
/// catalogue, each with its own handle; nobody waits for them.
void start_background_tasks(const asio::any_io_executor& executor, const std::shared_ptr<DataService>& service);

}  // namespace zenvara_core::service
