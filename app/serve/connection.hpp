#pragma once
// One connection of the web server. Internal to the server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "serve/http_head.hpp"
#include "serve/response.hpp"
#include "serve/server.hpp"

namespace zenvara_app::serve::detail {


// One TCP connection: HTTP requests one after the other, and after an
// upgrade a WebSocket that sends what the server publishes. Lives while its
// coroutines run, on the server's thread.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server::Core& core, asio::ip::tcp::socket socket, std::string address, std::string peer)
      : core_(core),
        socket_(std::move(socket)),
        watchdog_(socket_.get_executor()),
        pinger_(socket_.get_executor()),
        address_(std::move(address)),
        peer_(std::move(peer)) {}

  asio::awaitable<void> run();

  const std::string& address() const { return address_; }
  bool is_client() const { return kind_.has_value(); }
  SocketKind kind() const { return *kind_; }

  /// Queues a data frame; a client with one frame in flight and one waiting
  /// has stopped reading, and is dropped.
  void send(const Frame& frame);
  /// Sends a close frame after what is in flight, and waits a moment for the client's.
  void close(std::uint16_t code, std::string_view reason);
  /// Ends the connection now; what is in flight is dropped.
  void end();

 private:
  asio::awaitable<bool> serve_http();
  asio::awaitable<Response> answer(const RequestHead& head);
  Response answer_upgrade(const RequestHead& head, SocketKind kind);
  Response page_file(std::string_view path);
  asio::awaitable<bool> write(const RequestHead* head, const Response& response);
  asio::awaitable<void> linger();
  asio::awaitable<void> serve_websocket(SocketKind kind);
  asio::awaitable<void> write_frames(Frame first);
  asio::awaitable<void> watch();
  asio::awaitable<void> ping();
  asio::awaitable<std::size_t> read_some();
  std::optional<std::size_t> take_available();
  void send_control(Frame frame);
  void set_deadline(Clock::time_point deadline, bool sooner = false);
  void drop(const char* why);

  Server::Core& core_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer watchdog_;
  asio::steady_timer pinger_;
  Clock::time_point deadline_ = Clock::time_point::max();
  const char* deadline_reason_ = nullptr;  // logged when a WebSocket runs out of time
  std::string address_;
  std::string peer_;
  std::string input_;

  // As a WebSocket.
  std::optional<SocketKind> kind_;
  bool writing_ = false;
  Frame waiting_;        // one data frame behind the one in flight
  Frame control_;        // a ping or pong, sent before waiting data
  Frame close_frame_;    // sent next, and nothing after it
  bool closing_ = false;
  bool close_sent_ = false;
  bool close_received_ = false;
};

}  // namespace zenvara_app::serve::detail
