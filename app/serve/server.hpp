#pragma once
// The web server of `orbelin --serve`: the embedded page, the missions and
// status API, the DSN WebSocket and the events WebSocket over HTTP/1.1, on an
// Asio event loop with a thread of its own. The server owns each connection's
// whole life: it reads request heads only (never a body), answers GET and
// HEAD, and takes nothing but control frames on its WebSockets, so what a
// client can make it hold is bounded by the limits below. Data comes from the
// data service through the queries the desktop commands use.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "page/page_assets.hpp"
#include "page/page_origin.hpp"
#include "serve/listen_address.hpp"
#include "serve/request_rules.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/runtime/broadcast.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app::serve {

/// The target of the server's log records.
inline constexpr const char* kLogTarget = "zenvara_app::serve";

/// What one client may take of the server.
struct ServerLimits {
  /// Open TCP connections, WebSockets included; one more is closed at once.
  std::size_t max_connections = 4096;
  /// Open TCP connections from one IP address; one more is closed at once.
  std::size_t max_connections_per_address = 256;
  /// Open WebSockets, DSN and events together; one more upgrade is answered 503.
  std::size_t max_websockets = 2048;
  /// Open WebSockets of one IP address; one more upgrade is answered 429.
  std::size_t max_websockets_per_address = 128;
  /// A connection that sends nothing for this long between requests, or
  /// takes nothing of an answer for this long, is closed.
  std::chrono::seconds idle_timeout{30};
  /// A request's line and headers must have arrived this long after their
  /// first byte; a client that trickles them is closed.
  std::chrono::seconds request_head_timeout{10};
  /// WebSockets are pinged this often; browsers answer by themselves.
  std::chrono::seconds websocket_ping_interval{30};
  /// A WebSocket that answers no ping, nor takes any data, for this long is closed.
  std::chrono::seconds websocket_timeout{75};
  /// Request line and headers together; more is answered 431 (414 for the target alone).
  std::size_t max_header_bytes = 8 * 1024;
  /// The API takes no request bodies; a declared body above this is answered 413.
  std::size_t max_body_bytes = 1024;
  /// The kernel's send buffer of a WebSocket: with the one message that may
  /// wait above it, all a client that stops reading can make the server hold.
  int websocket_send_buffer_bytes = 64 * 1024;
  /// A DSN snapshot larger than this (a feed gone wrong) is not sent to
  /// socket clients; the log says so. Real snapshots are a few tens of KiB.
  std::size_t max_snapshot_bytes = 2 * 1024 * 1024;
};

/// The service's broadcasts that the server forwards to its WebSocket
/// clients: DSN snapshots on /ws/dsn, and the rest as events on /ws/events.
struct ServerFeeds {
  zenvara_core::runtime::broadcast::Receiver<zenvara_core::models::DsnStatus> dsn;
  zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::TrajectoriesStored> trajectories;
  zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::CatalogueChanged> missions;
  zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::ServiceStatus> status;

  /// All four, subscribed now: call it before the loops start, so that
  /// nothing they send is missed.
  static ServerFeeds subscribe(zenvara_core::service::DataService& service);
};

struct ServerOptions {
  ListenAddress address;
  page::PageAssets page;
  page::PagePolicy policy;
  ServerLimits limits;
  /// Behind a reverse proxy: the origin browsers use. Its host is answered
  /// as a Host name, and pages of it may open the WebSockets.
  std::optional<PublicOrigin> public_origin;
  /// Bound to the network: the names besides "localhost" and IP literals
  /// that Host may give (the machine's own), against DNS rebinding.
  std::vector<std::string> host_names;
};

class Server {
 public:
  /// Binds the address and starts answering on a thread of its own. The
  /// queries, and the tasks that forward `feeds` to the WebSocket clients,
  /// run on `executor`. Fails when the address cannot be bound.
  static std::expected<std::unique_ptr<Server>, std::string> start(
      ServerOptions options, std::shared_ptr<zenvara_core::service::DataService> service,
      asio::any_io_executor executor, ServerFeeds feeds);

  /// Stops as `shutdown` does, with no grace.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// The bound port (the one the system chose for port 0).
  std::uint16_t port() const;
  /// "http://ADDRESS:PORT/" with the bound port.
  std::string url() const;

  /// Closes the listener, sends every WebSocket client a close frame ("going
  /// away") and waits up to `grace` for them to answer; then closes every
  /// connection and ends the server's thread. Requests still running are
  /// dropped. Any thread but the server's own; later calls do nothing.
  void shutdown(std::chrono::milliseconds grace);

  struct Core;

 private:
  explicit Server(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace zenvara_app::serve
