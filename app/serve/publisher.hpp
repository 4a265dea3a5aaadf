#pragma once
// Hands every DSN snapshot and event to a pub/sub publisher that fans them
// out to many subscribers (nginx with its nchan module in front of the
// server, for a crowd): each one is POSTed, as the bytes the server's own
// WebSocket clients receive, to BASE/dsn or BASE/events. Publishing never
// holds up the server or its clients: one POST at a time per channel, each
// bounded in time; what arrives meanwhile waits, the newest of a kind
// replacing an older one of the same kind; a failure is logged (at most
// one line per channel every 10 s) and the next message is tried as usual.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "serve/server.hpp"

namespace zenvara_app::serve {

/// Where to publish: an http or https URL without a query, fragment or
/// trailing "/". The channel's name is appended as one more path segment.
struct PublishTarget {
  std::string base_url;
  /// The URL as it may be written to a log (credentials hidden).
  std::string loggable;
  /// The host is this machine's loopback (127.0.0.0/8, ::1, localhost).
  bool loopback = false;
  /// The scheme is https.
  bool https = false;
};

/// Reads a publish URL given on the command line; the error says what is
/// wrong with it, without repeating credentials.
std::expected<PublishTarget, std::string> parse_publish_url(std::string_view text);

struct PublisherOptions {
  PublishTarget target;
  /// One POST, from connecting to the last byte of its answer.
  std::chrono::milliseconds timeout{2000};
  /// A DSN snapshot larger than this (a feed gone wrong) is not published.
  std::size_t max_snapshot_bytes = 2 * 1024 * 1024;
};

/// The channels, as named after the base URL.
enum class PublishChannel { dsn, events };

class Publisher {
 public:
  /// Starts forwarding `feeds` on a strand of `executor`. Fails only when no
  /// HTTP client can be made.
  static std::expected<std::shared_ptr<Publisher>, std::string> start(PublisherOptions options,
                                                                      asio::any_io_executor executor,
                                                                      ServerFeeds feeds);

  /// Queues `body` for `channel`, replacing a queued message of the same
  /// `kind`. Any thread.
  void offer(PublishChannel channel, std::string kind, std::string body);

  /// Messages the publisher accepted (2xx), and POSTs that failed, so far.
  std::uint64_t delivered() const;
  std::uint64_t failed() const;

  struct State;

 private:
  explicit Publisher(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace zenvara_app::serve
