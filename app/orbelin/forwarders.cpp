#include "orbelin/forwarders.hpp"

#include <string>

#include "zenvara_core/time/instant.hpp"

namespace zenvara_app {
namespace {

namespace broadcast = zenvara_core::runtime::broadcast;

// Emits `event` with `payload(value)` for every value received.
template <typename T, typename Payload>
asio::awaitable<void> forward(shell::AppHandle app, broadcast::Receiver<T> receiver, const char* event,
                              Payload payload) {
  return broadcast::for_each(std::move(receiver), [app = std::move(app), event, payload](const T& value) {
    // A page that is gone or not listening is no reason to stop.
    (void)app.emit(event, payload(value));
    return true;
  });
}

}  // namespace

asio::awaitable<void> forward_dsn_updates(shell::AppHandle app,
                                          broadcast::Receiver<zenvara_core::models::DsnStatus> receiver) {
  return forward(std::move(app), std::move(receiver), "dsn:update",
                 [](const auto& snapshot) { return zenvara_core::models::to_json(snapshot); });
}

asio::awaitable<void> forward_missions_updates(
    shell::AppHandle app, broadcast::Receiver<zenvara_core::service::CatalogueChanged> receiver) {
  return forward(std::move(app), std::move(receiver), "missions:updated",
                 [](const auto&) { return std::string("null"); });
}

asio::awaitable<void> forward_trajectory_updates(
    shell::AppHandle app, broadcast::Receiver<zenvara_core::service::TrajectoriesStored> receiver) {
  return forward(std::move(app), std::move(receiver), "trajectories:updated",
                 [](const auto& stored) { return zenvara_core::service::to_json(stored); });
}

asio::awaitable<void> forward_status_updates(shell::AppHandle app,
                                             broadcast::Receiver<zenvara_core::service::ServiceStatus> receiver) {
  return forward(std::move(app), std::move(receiver), "status:updated", [](const auto& status) {
    return zenvara_core::service::to_json(status, zenvara_core::time::now());
  });
}

}  // namespace zenvara_app
