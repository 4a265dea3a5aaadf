/*
 * Runs a loopback HTTP server as coroutines on one background thread, with test code calling in
 * from outside. The accept loop starts a coroutine per connection, which reads a head and body,
 * logs the request, calls the handler and writes the reply with whatever misbehaviour the response
 * asks for. The request log is the state both threads touch, so it has a mutex and a condition
 * variable. Construction binds the port before the thread starts; destruction stops the io_context
 * and joins the thread before the state goes away.
 */
#include "test_server/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "zenvara_core/text/ascii.hpp"

namespace test_server {
namespace {

using asio::ip::tcp;
// Makes an awaited operation return its error code in a tuple instead of throwing, so a client
// that leaves early is an ordinary branch in the coroutines below.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// A request head larger than this is refused; tests never need more.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// Checked against the declared length before the body is read, so an oversized request is refused
// without buffering it.
constexpr std::size_t kMaxRequestBodyBytes = 16 * 1024 * 1024;

using zenvara_core::text::equals_ignoring_case;

bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equals_ignoring_case(h.first, name); });
}

// Parses the request line and headers; nothing when they are malformed.
std::optional<Request> parse_head(std::string_view head) {
  Request request;
  auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(0, line_end);
  auto first_space = line.find(' ');
  auto last_space = line.rfind(' ');
  // The target is what lies between the first and the last space, so two different spaces are
  // required. In "GET /a?b=1 HTTP/1.1" they are at 3 and 10, which gives "/a?b=1".
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  request.method = std::string(line.substr(0, first_space));
  request.target = std::string(line.substr(first_space + 1, last_space - first_space - 1));
  if (!line.substr(last_space + 1).starts_with("HTTP/1.")) return std::nullopt;
  auto question = request.target.find('?');
  // Without a '?' the position is npos, and substr then takes the whole target as the path.
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);

  std::string_view rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    std::string_view header = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    // The blank line that ends the head shows up here as an empty header.
    if (header.empty()) break;
    auto colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(zenvara_core::text::trim(header.substr(colon + 1), zenvara_core::text::kSpaceTab)));
  }
  return request;
}

// Framing headers are added only where the handler has not set its own, so a test can replace any
// of them by name.
std::string response_head(const Response& response) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status,
                                 response.reason ? std::string_view(*response.reason) : reason_phrase(response.status));
  for (const auto& [name, value] : response.headers) head += fmt::format("{}: {}\r\n", name, value);
  if (response.chunked) {
    if (!has_header(response.headers, "Transfer-Encoding")) head += "Transfer-Encoding: chunked\r\n";
  } else if (!has_header(response.headers, "Content-Length")) {
    // With a 5-byte body and a declared length of 10 the head says 10 while write_response still
    // sends 5, so the client sees the body cut short.
    head += fmt::format("Content-Length: {}\r\n", response.declared_length.value_or(response.body.size()));
  }
  if (!has_header(response.headers, "Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

}  // namespace

// Member order matters: the acceptor is built from `io`, and `port` is read from the acceptor once
// it is bound. In reverse, the acceptor is destroyed before `io`.
struct Server::State {
  State(Handler h, std::uint16_t listen_port) : handler(std::move(h)), acceptor(io, endpoint(listen_port)) {}

  static tcp::endpoint endpoint(std::uint16_t listen_port) {
    return tcp::endpoint(asio::ip::make_address("127.0.0.1"), listen_port);
  }

  Handler handler;

  // Guards `log`; written by the server thread as each request arrives, read
  // by the test thread. Held only to append or copy.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<Request> log;

  asio::io_context io{1};
  tcp::acceptor acceptor;
  // Asks the bound socket, because a requested port of 0 is replaced by one the system picks.
  std::uint16_t port = acceptor.local_endpoint().port();
  std::thread thread;

  void record(const Request& request) {
    {
      std::lock_guard lock(mutex);
      log.push_back(request);
    }
    // Notifies after the lock is released, so a woken waiter can take the mutex at once.
    arrived.notify_all();
  }

  // Turns whatever the handler throws into a 500 whose body names the error, so a failed handler
  // shows up in the client: a runtime_error("boom") is answered with "handler failed: boom".
  Response answer(const Request& request) {
    try {
      return handler(request);
    } catch (const std::exception& e) {
      return Response::text(fmt::format("handler failed: {}", e.what()), 500);
    } catch (...) {
      return Response::text("handler failed", 500);
    }
  }
};

namespace {

// Returns once the peer has closed its side (or the server is stopping):
// the way to "never answer" without holding anything but the socket.
asio::awaitable<void> wait_for_peer_close(tcp::socket& socket) {
  char sink[1024];
  for (;;) {
    // Bytes that still arrive are discarded; only an error, which includes end of file, ends the
    // wait.
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
    if (ec) co_return;
  }
}

// The view must stay valid until the write completes, so callers keep the text in their own
// coroutine frame. False means the peer can no longer be written to.
asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view data) {
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(data.data(), data.size()), use_tuple);
  co_return !ec;
}

asio::awaitable<void> write_response(tcp::socket& socket, const Response& response) {
  const std::string head = response_head(response);
  bool written = co_await write_all(socket, head);
  if (!written || response.close_after_headers) co_return;
  if (!response.chunked) {
    written = co_await write_all(socket, response.body);
    if (!written) co_return;
  } else {
    // A chunk size of 0 would never advance the loop, so it counts as 1.
    const std::size_t chunk = std::max<std::size_t>(response.chunk_size, 1);
    for (std::size_t at = 0; at < response.body.size(); at += chunk) {
      std::string_view piece = std::string_view(response.body).substr(at, chunk);
      // Each chunk carries its size in hex. A body of 10000 bytes in chunks of 4096 goes out as
      // 1000, 1000 and 710.
      std::string framed = fmt::format("{:x}\r\n{}\r\n", piece.size(), piece);
      written = co_await write_all(socket, framed);
      if (!written) co_return;
    }
    // The zero-size chunk ends the body; an empty body consists of this alone.
    written = co_await write_all(socket, "0\r\n\r\n");
    if (!written) co_return;
  }
  if (response.hang_after_body) co_await wait_for_peer_close(socket);
}

// `state` outlives every connection: the io_context that runs them is one of its members.
asio::awaitable<void> serve_connection(Server::State* state, tcp::socket socket) {
  std::string buffer;
  auto [read_error, head_size] =
      co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxHeadBytes), "\r\n\r\n", use_tuple);
  // A client that leaves early, or a head that fills the limit without a blank line, ends here
  // with no answer and no log entry.
  if (read_error) co_return;
  std::optional<Request> parsed = parse_head(std::string_view(buffer).substr(0, head_size));
  if (!parsed) {
    co_await write_response(socket, Response::text("bad request", 400));
    co_return;
  }
  Request request = std::move(*parsed);
  // The read may have gone past the blank line, so what remains is the start of the body.
  buffer.erase(0, head_size);

  if (auto length_text = request.header("Content-Length")) {
    std::uint64_t length = 0;
    try {
      length = std::stoull(*length_text);
    } catch (const std::exception&) {
      // A length that is not a number or overflows is treated as too large and gets the 413 below.
      length = kMaxRequestBodyBytes + 1;
    }
    if (length > kMaxRequestBodyBytes) {
      co_await write_response(socket, Response::text("request body too large", 413));
      co_return;
    }
    if (buffer.size() < length) {
      auto [body_error, n] = co_await asio::async_read(
          socket, asio::dynamic_buffer(buffer), asio::transfer_exactly(length - buffer.size()), use_tuple);
      if (body_error) co_return;
    }
    request.body = buffer.substr(0, length);
  }

  // Logged before the handler runs, so a test can wait for a request that is never answered.
  // Requests refused above are not logged.
  state->record(request);
  const Response response = state->answer(request);

  // The order of these checks decides when several are set: `hang` wins over
  // `close_without_answer`, and both skip the delay.
  if (response.hang) {
    co_await wait_for_peer_close(socket);
    co_return;
  }
  if (response.close_without_answer) co_return;  // the socket closes with the coroutine
  if (response.delay.count() > 0) {
    // The timer suspends only this connection; sleeping in the handler would hold up the others
    // too.
    asio::steady_timer timer(socket.get_executor(), response.delay);
    auto [timer_error] = co_await timer.async_wait(use_tuple);
    if (timer_error) co_return;
  }
  co_await write_response(socket, response);
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

asio::awaitable<void> accept_loop(Server::State* state) {
  while (state->acceptor.is_open()) {
    auto [ec, socket] = co_await state->acceptor.async_accept(use_tuple);
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors or a connection reset before it was accepted:
      // pause briefly rather than spin.
      asio::steady_timer pause(state->io, std::chrono::milliseconds(10));
      auto [pause_error] = co_await pause.async_wait(use_tuple);
      if (pause_error) co_return;
      continue;
    }
    // Detached, so the loop goes straight back to accepting while earlier connections are still
    // open.
    asio::co_spawn(state->io, serve_connection(state, std::move(socket)), asio::detached);
  }
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

Response Response::text(std::string body, int status) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = std::move(body);
  return response;
}

Server::Server(Handler handler, std::uint16_t port) : state_(std::make_unique<State>(std::move(handler), port)) {
  // Queued before the thread starts, since run() returns at once when the io_context has no work.
  asio::co_spawn(state_->io, accept_loop(state_.get()), asio::detached);
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

// Must not run on the server's own thread, for example from the handler, because a thread cannot
// join itself.
Server::~Server() {
  state_->io.stop();
  state_->thread.join();
  // Destroying the io_context (with the state) destroys every suspended
  // connection, which closes its socket.
}

std::uint16_t Server::port() const { return state_->port; }

std::string Server::url(std::string_view path_and_query) const {
  if (path_and_query.empty()) path_and_query = "/";
  return fmt::format("http://127.0.0.1:{}{}", state_->port, path_and_query);
}

std::vector<Request> Server::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::size_t Server::request_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->log.size();
}

bool Server::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The condition is tested before waiting, so requests already logged count. The mutex is
  // released during the wait, which lets the server thread append.
  return state_->arrived.wait_for(lock, timeout, [&] { return state_->log.size() >= count; });
}

std::uint16_t unused_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// Port 0 in the zeroed address lets the system choose, and getsockname reads the choice back.
// Without a listen call, connection attempts are refused while the bind keeps the port taken.
RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no loopback port to hold");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

// The views refer to string literals, so they stay valid for the whole program.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

}  // namespace test_server
