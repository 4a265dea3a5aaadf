#pragma once
// Asynchronous HTTP GET on libcurl's multi interface, awaited by coroutines.
// No thread is blocked per request: one engine thread drives every transfer
// of the process, and each completion is posted back to the awaiting
// coroutine's executor.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

namespace zenvara_core::http {

struct ClientOptions {
  /// Whole request, from the start of connecting until the last body byte.
  std::chrono::milliseconds total_timeout{30'000};
  /// Sent only when set; otherwise the request carries no User-Agent header.
  std::optional<std::string> user_agent;
};

struct Request {
  /// Scheme, host, port and path, without a query.
  std::string url;
  /// Written in this order, form-urlencoded (space as "+", reserved
  /// characters such as ' @ : percent-escaped).
  std::vector<std::pair<std::string, std::string>> query;
  /// Largest accepted body. Checked against the declared length before any of
  /// the body is read, and against the bytes received; exactly the limit is fine.
  std::optional<std::uint64_t> body_limit;
  /// When set, a response whose status is not 2xx is returned as soon as its
  /// headers have arrived, with an empty body that was never read.
  bool skip_body_unless_success = false;
};

struct Response {
  int status = 0;
  /// Three digits, a space and the standard reason phrase: "503 Service Unavailable".
  std::string status_text;
  /// The Content-Length the server declared, when it declared one.
  std::optional<std::uint64_t> content_length;
  std::string body;
};

enum class ErrorKind {
  invalid_url,  // the URL cannot be used
  resolve,      // the host name did not resolve
  connect,      // no connection
  tls,          // TLS handshake or certificate failure
  timeout,      // the total time-out passed (before or during the body: see `status`)
  body_read,    // the connection broke while the body was read
  too_large,    // declared or received body above the limit
  other,
};

struct Error {
  ErrorKind kind = ErrorKind::other;
  /// Says what failed, e.g. "error sending request for url (http://127.0.0.1:1/): connection refused".
  std::string text;
  /// The status code when a response's headers had arrived before the
  /// failure, which then concerns its body; unset when no response arrived.
  std::optional<int> status;
};

/// Log target of the HTTP layer's own records.
inline constexpr const char* kLogTarget = "zenvara_core::http";

/// Builds the query string: form-urlencoded pairs joined by '&', in order.
std::string encode_query(const std::vector<std::pair<std::string, std::string>>& query);

/// "404 Not Found": the code and its standard reason phrase (just the code
/// when the code has none).
std::string status_text(int status);

/// `url` as it may be written to a log: credentials before the host
/// ("user:password@") are replaced by "***@"; everything else stays.
std::string loggable_url(std::string_view url);

/// Whether `url` names the https scheme (any case). Anything else, a URL
/// without a scheme included, travels unencrypted.
bool is_https(std::string_view url);

/// The one warning about an endpoint override that is not https: the
/// variable, the loggable URL and what that means.
std::string unencrypted_endpoint_warning(std::string_view variable, std::string_view url);

/// Requests of this process whose result has not yet been handed to their
/// caller's executor. An executor must outlive the requests made from it:
/// tests and tools that tear one down stop it first and wait for this to
/// reach 0.
std::size_t requests_in_flight();

class Engine;

/// A cheap-to-copy handle; every client shares the process's engine thread.
class Client {
 public:
  /// Fails only when curl cannot be set up on this system.
  static std::expected<Client, Error> create(ClientOptions options);

  /// GET url?query. Resumes the caller on its own executor. Redirects are not
  /// followed and no compression is asked for: the answer comes as sent.
  asio::awaitable<std::expected<Response, Error>> get(Request request) const;

  /// POST url?query with `body` as its content, of type `content_type`.
  /// Otherwise as `get`: no redirect followed, the answer as sent.
  asio::awaitable<std::expected<Response, Error>> post(Request request, std::string body,
                                                       std::string content_type) const;

  const ClientOptions& options() const { return options_; }

 private:
  Client(std::shared_ptr<Engine> engine, ClientOptions options)
      : engine_(std::move(engine)), options_(std::move(options)) {}
  std::shared_ptr<Engine> engine_;
  ClientOptions options_;
};

}  // namespace zenvara_core::http
