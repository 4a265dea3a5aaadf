#pragma once
// Shared set-up of the data-service tests: a stand-in for the outside
// services, a service pointed at it, and a way to await a task from a test.

#include <chrono>
#include <future>
#include <memory>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "standin/standin.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_core::service::testing {

/// Runs `task` on the runtime and waits for its result; a task that has not
/// ended after `limit` fails the test.
template <typename T>
T await_on(runtime::Runtime& runtime, asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds{60}) {
  auto future = asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "task did not finish in time";
    std::abort();
  }
  return future.get();
}

inline ServiceSettings settings_for(const standin::Standin& standin) {
  ServiceSettings settings;
  settings.horizons_url = standin.horizons_url();
  settings.dsn_url = standin.dsn_url();
  settings.loader = missions_config::MissionsLoader(missions_config::MissionsLoader::BuiltIn{});
  settings.request_pause = std::chrono::milliseconds{0};
  return settings;
}

/// A loopback address where nothing listens.
inline std::string unreachable_url(std::string_view path) {
  return "http://127.0.0.1:9" + std::string(path);
}

/// Settings whose Horizons and DSN endpoints are unreachable.
inline ServiceSettings unreachable_settings() {
  ServiceSettings settings;
  settings.horizons_url = unreachable_url("/api/horizons.api");
  settings.dsn_url = unreachable_url("/dsn/data/dsn.xml");
  settings.loader = missions_config::MissionsLoader(missions_config::MissionsLoader::BuiltIn{});
  settings.request_pause = std::chrono::milliseconds{0};
  return settings;
}

}  // namespace zenvara_core::service::testing
