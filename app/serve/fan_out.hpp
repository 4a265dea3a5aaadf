#pragma once
// The WebSocket fan-out: what the data service broadcasts goes to every
// client of its path, DSN snapshots on /ws/dsn and the rest as events on
// /ws/events. Internal to the server.

#include <memory>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "serve/server.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app::serve::detail {

/// One message of /ws/events: {"event": NAME, "payload": PAYLOAD}, the
/// payload already JSON.
std::string event_message(std::string_view name, std::string_view payload);

/// The status:updated event of `status`, as /ws/events sends it.
std::string status_message(const zenvara_core::service::ServiceStatus& status);

/// Starts on `executor` the tasks that hand each broadcast of `feeds` to the
/// server's thread, for its clients. They end with their channels or the server.
void spawn_forwarders(const asio::any_io_executor& executor, const std::shared_ptr<Server::Core>& core,
                      ServerFeeds feeds);

}  // namespace zenvara_app::serve::detail
