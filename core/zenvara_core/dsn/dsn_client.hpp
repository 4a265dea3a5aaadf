#pragma once
// The DSN Now feed over HTTP: one GET of the feed document per call, read
// into a snapshot.

#include <chrono>
#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "zenvara_core/dsn/dsn_error.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/models/dsn_status.hpp"

namespace zenvara_core::dsn {

/// Path of the feed document under the build-time origin.
inline constexpr std::string_view kFeedPath = "/dsn/data/dsn.xml";

/// Connection, request and whole response together.
inline constexpr std::chrono::milliseconds kTotalTimeout{10'000};

/// Fetches the feed. Cheap to copy; copies share one HTTP connection pool,
/// and calls may run at the same time. Nothing is kept between calls.
class DsnClient {
 public:
  /// A client of `url`; the time-out is for tests that cannot wait 10 s.
  static std::expected<DsnClient, http::Error> create(std::string url,
                                                      std::chrono::milliseconds total_timeout = kTotalTimeout);

  /// GETs the feed and parses it, whatever the status code. `Http` when no
  /// complete response arrives; `Parse` for a body above the size limit
  /// (refused on its declared length before it is read) or one that is not
  /// well-formed XML. Invalid UTF-8 is replaced, not refused.
  asio::awaitable<std::expected<models::DsnStatus, DsnError>> fetch_status() const;

  const std::string& url() const { return url_; }

 private:
  DsnClient(http::Client http, std::string url) : http_(std::move(http)), url_(std::move(url)) {}

  http::Client http_;
  std::string url_;
};

}  // namespace zenvara_core::dsn
