#include "orbelin/forwarders.hpp"

namespace zenvara_app {

asio::awaitable<void> forward_dsn_updates(shell::AppHandle app,
                                          zenvara_core::runtime::broadcast::Receiver<zenvara_core::models::DsnStatus> receiver) {
  for (;;) {
    auto snapshot = co_await receiver.recv();
    if (!snapshot) co_return;
    // A page that is gone or not listening is no reason to stop.
    (void)app.emit("dsn:update", zenvara_core::models::to_json(*snapshot));
  }
}

asio::awaitable<void> forward_missions_updates(
    shell::AppHandle app,
    zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::CatalogueChanged> receiver) {
  for (;;) {
    auto signal = co_await receiver.recv();
    if (!signal) co_return;
    (void)app.emit("missions:updated", "null");
  }
}

}  // namespace zenvara_app
