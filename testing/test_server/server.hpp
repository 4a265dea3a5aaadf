#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests. It listens on an ephemeral
// port, serves every connection on its own thread and answers each request
// through a handler; the response can misbehave on purpose (wrong declared
// length, chunked body, delay, no answer at all). Each connection carries one
// request and is closed after the answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_server {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// One request as it arrived.
struct Request {
  std::string method;
  /// Path and query exactly as sent on the request line.
  std::string target;
  /// `target` up to the first '?'.
  std::string path;
  /// Everything after the first '?', still encoded; empty when there is none.
  std::string query;
  /// In arrival order, names as sent.
  Headers headers;
  std::string body;

  /// Value of the first header with this name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
};

/// What the server answers. By default a 200 with `Content-Length` set to
/// the body's size.
struct Response {
  int status = 200;
  /// Replaces the standard reason phrase of `status`.
  std::optional<std::string> reason;
  /// Written after the status line, before the framing headers the server adds.
  Headers headers;
  std::string body;
  /// Sends the body with `Transfer-Encoding: chunked`, in chunks of `chunk_size`.
  bool chunked = false;
  std::size_t chunk_size = 4096;
  /// Declares this `Content-Length` whatever the body's size.
  std::optional<std::uint64_t> declared_length;
  /// Waits this long before answering at all.
  std::chrono::milliseconds delay{0};
  /// Never answers; the connection stays open until the client leaves.
  bool hang = false;
  /// Sends status line and headers, then closes without any body.
  bool close_after_headers = false;
  /// Sends nothing at all and closes at once, as a service that is down.
  bool close_without_answer = false;
  /// After the body (or what there is of it), keeps the connection open
  /// until the client leaves instead of closing it.
  bool hang_after_body = false;

  static Response text(std::string body, int status = 200);
};

/// Called on the server's thread, one request at a time; keep it quick (use
/// `Response::delay` for slow answers). An exception becomes a 500 answer.
using Handler = std::function<Response(const Request&)>;

/// Listens from construction until destruction; the destructor closes every
/// connection still open and joins the server's thread.
class Server {
 public:
  /// Listens on `port` of 127.0.0.1, or on an ephemeral port when it is 0.
  /// Throws std::system_error when the port cannot be bound.
  explicit Server(Handler handler, std::uint16_t port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  /// "http://127.0.0.1:PORT" followed by `path_and_query` ("/" when empty).
  std::string url(std::string_view path_and_query = "/") const;

  /// Every request received so far, in arrival order.
  std::vector<Request> requests() const;
  std::size_t request_count() const;
  /// Waits until at least `count` requests have arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

/// A loopback port on which nothing listens: bound, then closed again. Free
/// for a moment only: another process may take it at once. For a test that
/// binds the port itself; a test that wants a refusal holds a RefusingPort.
std::uint16_t unused_port();

/// A loopback port that refuses every connection while this lives: bound but
/// never listening, so that no other test's server can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

/// Standard reason phrase of a status code ("Status" when it has none known here).
std::string_view reason_phrase(int status);

}  // namespace test_server
