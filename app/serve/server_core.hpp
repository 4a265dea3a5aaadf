#pragma once
// The state the web server's parts share: the listener and its tables of
// connections, the API's answers and the WebSocket clients they fan out to.
// Internal to the server.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "serve/api.hpp"
#include "serve/response.hpp"
#include "serve/server.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::serve {
namespace detail {

class Connection;

// Refusals are logged at most this often, each kind on its own.
inline constexpr std::chrono::seconds kRefusalLogPeriod{10};

// Logs a kind of refusal at once, then at most once per period with a count
// of those left out, so that a flood of refusals is not also a flood of lines.
class RefusalLog {
 public:
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    const auto now = Clock::now();
    if (now < quiet_until_) {
      ++left_out_;
      return;
    }
    auto line = fmt::format(format, std::forward<Args>(args)...);
    if (left_out_ > 0) line += fmt::format(" ({} more like it in the last {} s)", left_out_, kRefusalLogPeriod.count());
    zenvara_core::log::warn(kLogTarget, "{}", line);
    left_out_ = 0;
    quiet_until_ = now + kRefusalLogPeriod;
  }

 private:
  Clock::time_point quiet_until_{};
  std::size_t left_out_ = 0;
};

// Entries of the tables of connections and WebSockets by address.
inline std::size_t count_of(const std::unordered_map<std::string, std::size_t>& table, const std::string& address) {
  const auto found = table.find(address);
  return found == table.end() ? 0 : found->second;
}

inline void count_down(std::unordered_map<std::string, std::size_t>& table, const std::string& address) {
  if (auto found = table.find(address); found != table.end() && --found->second == 0) table.erase(found);
}

}  // namespace detail

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Core(ServerOptions server_options, std::shared_ptr<zenvara_core::service::DataService> data);
  ~Core();

  // Fixed at start.
  const ServerOptions options;
  const std::shared_ptr<zenvara_core::service::DataService> service;
  const bool loopback;
  const std::vector<std::string> host_names;
  std::unique_ptr<asio::io_context> io;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
  std::thread thread;
  std::uint16_t port = 0;
  std::atomic<bool> shut_down{false};

  // The server's thread only. The tables hold each connection while its
  // coroutine runs: keyed by the connection itself, never by its address.
  std::unordered_set<detail::Connection*> connections;
  std::unordered_map<std::string, std::size_t> connections_by_address;
  std::unordered_set<detail::Connection*> clients;  // WebSockets, both paths
  std::unordered_map<std::string, std::size_t> clients_by_address;
  detail::Frame latest_snapshot;
  bool stopping = false;
  detail::DateField date;
  detail::Api api;
  detail::RefusalLog refused_connections;
  detail::RefusalLog refused_hosts;
  detail::RefusalLog refused_sockets;
  detail::RefusalLog accept_failures;

  std::expected<void, std::string> listen();
  asio::awaitable<void> accept_loop();
  void admit(asio::ip::tcp::socket socket);
  void forget(detail::Connection& connection);
  bool host_allowed(std::string_view host) const;

  asio::awaitable<void> stop(std::chrono::milliseconds grace);

  // The WebSocket fan-out.
  void publish(detail::Frame snapshot);
  void publish_event(detail::Frame message);
  void send_to_clients(detail::SocketKind kind, const detail::Frame& frame);
};

}  // namespace zenvara_app::serve
