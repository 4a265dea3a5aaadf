#pragma once
// The program's only path to the Horizons API: one GET per vector table, and
// one retry with a narrower window when the first answer names an ephemeris
// limit.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "zenvara_core/horizons/horizons_error.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::horizons {

/// Path of the Horizons API under its origin.
inline constexpr std::string_view kEndpointPath = "/api/horizons.api";

/// What one vector table is asked for, apart from the body: the Horizons
/// centre code (such as "500@399", the Earth's centre), the window in UTC and
/// the Horizons step text (such as "1h"). Centre and step are sent unchanged.
/// Give a co_await a named query, not a braced temporary: GCC 12 destroys such
/// a temporary argument of a coroutine twice.
struct VectorQuery {
  std::string center;
  time::Instant start;
  time::Instant stop;
  std::string step;

  bool operator==(const VectorQuery&) const = default;
};

/// Asks Horizons for state vectors. Holds no state between calls beyond the
/// HTTP client's shared connection pool, so several tasks may use one client
/// at once. The client must outlive the calls made on it.
class HorizonsClient {
 public:
  using Result = std::expected<std::vector<TrajectoryPoint>, HorizonsError>;

  /// Whole request, from connecting until the last body byte.
  static constexpr std::chrono::seconds kRequestTimeout{30};

  /// A client of the API at `endpoint_url`: an HTTP client with a total
  /// time-out of `total_timeout` (the program's 30 s unless a test cannot
  /// wait that long) and no headers of its own. Fails only when the HTTP
  /// client cannot be set up.
  static std::expected<HorizonsClient, http::Error> create(
      std::string endpoint_url,
      std::chrono::milliseconds total_timeout = kRequestTimeout);

  /// The samples of `naif_id` for `query`, each with `series_key`. When
  /// Horizons answers that the window reaches past the body's ephemeris, asks
  /// once more with the window narrowed to one second inside the limit, logs a
  /// warning, and returns that answer whatever it is.
  asio::awaitable<Result> fetch_vectors(std::string series_key, std::int32_t naif_id, VectorQuery query) const;

  /// One request, no retry: the window in whole TDB seconds, the answer's
  /// envelope checked, the table parsed, `distance_earth_km` set when the
  /// centre code contains "399", acceleration filled.
  asio::awaitable<Result> fetch_vectors_inner(std::string series_key, std::int32_t naif_id, VectorQuery query) const;

 private:
  HorizonsClient(http::Client http, std::string endpoint_url)
      : http_(std::move(http)), endpoint_url_(std::move(endpoint_url)) {}

  http::Client http_;
  std::string endpoint_url_;
};

/// The UTC instant after the first `marker` of a Horizons error text, such as
/// "prior to A.D. " in "No ephemeris for target … prior to A.D. 2022-NOV-16
/// 06:29:37.0000 TDB" (2022-11-16 06:28:27.816 UTC). Nothing when the marker
/// is missing or the rest of the text is not exactly such a TDB date.
std::optional<time::Instant> parse_horizons_range_date(std::string_view text, std::string_view marker);

}  // namespace zenvara_core::horizons
