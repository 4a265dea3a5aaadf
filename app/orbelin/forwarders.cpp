/*
 * Passes values from the service's broadcast channels on to the page as named events. The public
 * functions differ just in the event name and in how the payload is written; the shared template
 * receives, serialises and emits. Each takes over its receiver and returns an awaitable that the
 * caller has to run.
 */
#include "orbelin/forwarders.hpp"

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_app {
namespace {

namespace broadcast = zenvara_core::runtime::broadcast;
namespace json = zenvara_core::json;

// Emits `event` with the payload `write(writer, value)` writes, for every value received.
template <typename T, typename Write>
asio::awaitable<void> forward(shell::AppHandle app, broadcast::Receiver<T> receiver, const char* event,
                              Write write) {
  // The event name is captured as a bare pointer, so it must outlive the task; the callers pass
  // string literals.
  return broadcast::for_each(std::move(receiver), [app = std::move(app), event, write](const T& value) {
    json::Writer payload;
    write(payload, value);
    // A page that is gone or not listening is no reason to stop.
    (void)app.emit(event, payload.take_text());
    // True asks for the next value, whatever became of the emission.
    return true;
  });
}

}  // namespace

asio::awaitable<void> forward_dsn_updates(shell::AppHandle app,
                                          broadcast::Receiver<zenvara_core::models::DsnStatus> receiver) {
  return forward(std::move(app), std::move(receiver), "dsn:update",
                 [](json::Writer& out, const auto& snapshot) { zenvara_core::models::write_json(out, snapshot); });
}

asio::awaitable<void> forward_missions_updates(
    shell::AppHandle app, broadcast::Receiver<zenvara_core::service::CatalogueChanged> receiver) {
  // The signal's value is ignored: the event says that something changed, and the payload carries
  // no data.
  return forward(std::move(app), std::move(receiver), "missions:updated",
                 [](json::Writer& out, const auto&) { out.null(); });
}

asio::awaitable<void> forward_trajectory_updates(
    shell::AppHandle app, broadcast::Receiver<zenvara_core::service::TrajectoriesStored> receiver) {
  return forward(std::move(app), std::move(receiver), "trajectories:updated",
                 [](json::Writer& out, const auto& stored) { zenvara_core::service::write_json(out, stored); });
}

asio::awaitable<void> forward_status_updates(shell::AppHandle app,
                                             broadcast::Receiver<zenvara_core::service::ServiceStatus> receiver) {
  return forward(std::move(app), std::move(receiver), "status:updated", [](json::Writer& out, const auto& status) {
    // The time is read for each value as it is emitted; read outside the lambda, it would stay at
    // the moment the task was set up.
    zenvara_core::service::write_json(out, status, zenvara_core::time::now());
  });
}

}  // namespace zenvara_app
