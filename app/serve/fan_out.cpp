#include "serve/fan_out.hpp"

#include <string_view>
#include <utility>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "serve/connection.hpp"
#include "serve/response.hpp"
#include "serve/server_core.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_app::serve {
namespace detail {
namespace {

namespace log = zenvara_core::log;
using Core = Server::Core;

// Hands `message(value)` to `deliver` on the server's thread for every value
// received, until the channel closes or the server is gone.
template <typename T, typename Message>
asio::awaitable<void> forward(std::weak_ptr<Core> weak, zenvara_core::runtime::broadcast::Receiver<T> receiver,
                              Message message, void (Core::*deliver)(Frame)) {
  return zenvara_core::runtime::broadcast::for_each(
      std::move(receiver), [weak = std::move(weak), message, deliver](const T& value) {
        auto core = weak.lock();
        if (!core) return false;
        Frame frame = message(*core, value);
        // The loop runs only while the core lives; a handler it never runs goes with it.
        asio::post(*core->io, [raw = core.get(), frame = std::move(frame), deliver] { (raw->*deliver)(frame); });
        return true;
      });
}

}  // namespace

std::string event_message(std::string_view name, std::string_view payload) {
  // Names are our own and need no escaping.
  return fmt::format(R"({{"event":"{}","payload":{}}})", name, payload);
}

std::string status_message(const zenvara_core::service::ServiceStatus& status) {
  return event_message("status:updated", zenvara_core::service::to_json(status, zenvara_core::time::now()));
}

void spawn_forwarders(const asio::any_io_executor& executor, const std::shared_ptr<Core>& core, ServerFeeds feeds) {
  using zenvara_core::runtime::spawn;
  namespace service = zenvara_core::service;
  spawn(executor, "DSN socket forwarder",
        forward(core, std::move(feeds.dsn),
                [](const Core& owner, const zenvara_core::models::DsnStatus& snapshot) -> Frame {
                  auto json = zenvara_core::models::to_json(snapshot);
                  const auto limit = owner.options.limits.max_snapshot_bytes;
                  if (json.size() > limit) {
                    // A feed gone wrong: better no snapshot than one that
                    // multiplies by the number of clients.
                    log::warn(kLogTarget, "A DSN snapshot of {} bytes is over the {} bytes sent to socket clients: not sent",
                              json.size(), limit);
                    return nullptr;
                  }
                  return text_frame(json);
                },
                &Core::publish));
  spawn(executor, "trajectories:updated socket forwarder",
        forward(core, std::move(feeds.trajectories),
                [](const Core&, const service::TrajectoriesStored& stored) {
                  return text_frame(event_message("trajectories:updated", service::to_json(stored)));
                },
                &Core::publish_event));
  spawn(executor, "missions:updated socket forwarder",
        forward(core, std::move(feeds.missions),
                [](const Core&, const service::CatalogueChanged&) {
                  return text_frame(event_message("missions:updated", "null"));
                },
                &Core::publish_event));
  spawn(executor, "status:updated socket forwarder",
        forward(core, std::move(feeds.status),
                [](const Core&, const service::ServiceStatus& status) { return text_frame(status_message(status)); },
                &Core::publish_event));
}

}  // namespace detail

void Server::Core::publish(detail::Frame snapshot) {
  latest_snapshot = std::move(snapshot);
  if (latest_snapshot) send_to_clients(detail::SocketKind::dsn, latest_snapshot);
}

void Server::Core::publish_event(detail::Frame message) { send_to_clients(detail::SocketKind::events, message); }

void Server::Core::send_to_clients(detail::SocketKind kind, const detail::Frame& frame) {
  if (stopping) return;
  // Sending never removes a client from the table: a dropped one leaves
  // when its coroutine ends.
  for (detail::Connection* client : clients) {
    if (client->kind() == kind) client->send(frame);
  }
}

}  // namespace zenvara_app::serve
