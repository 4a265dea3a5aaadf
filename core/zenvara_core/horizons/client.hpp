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

/// Environment variable that, set and non-empty, replaces the whole endpoint
/// URL (mirrors, offline stand-ins).
inline constexpr const char* kEndpointVariable = "ORBELIN_HORIZONS_URL";

/// The endpoint: `ORBELIN_HORIZONS_URL` when set and non-empty, otherwise the
/// build-time origin followed by "/api/horizons.api". An override that is not
/// https is taken, with a warning.
std::string horizons_endpoint_url();

/// Asks Horizons for state vectors. Holds no state between calls beyond the
/// HTTP client's shared connection pool, so several tasks may use one client
/// at once. The client must outlive the calls made on it.
struct ClosestApproach;

class HorizonsClient {
 public:
  using Result = std::expected<std::vector<TrajectoryPoint>, HorizonsError>;

  /// Whole request, from connecting until the last body byte.
  static constexpr std::chrono::seconds kRequestTimeout{30};

  /// The client of the program: an HTTP client with a 30 s total time-out and
  /// no headers of its own, on `horizons_endpoint_url()` read now. Fails only
  /// when the HTTP client cannot be set up.
  static std::expected<HorizonsClient, http::Error> create();

  /// A client on a given HTTP client and endpoint URL (tests, tools).
  HorizonsClient(http::Client http, std::string endpoint_url)
      : http_(std::move(http)), endpoint_url_(std::move(endpoint_url)) {}

  /// The samples of `naif_id` seen from `center` over [start, stop] (UTC) at
  /// `step`, each with `mission_id`. When Horizons answers that the window
  /// reaches past the body's ephemeris, asks once more with the window
  /// narrowed to one second inside the limit, logs a warning, and returns
  /// that answer whatever it is.
  asio::awaitable<Result> fetch_vectors(std::string mission_id, std::int32_t naif_id, std::string center,
                                        time::Instant start, time::Instant stop, std::string step) const;

  /// One request, no retry: the window in whole TDB seconds, the answer's
  /// envelope checked, the table parsed, `distance_earth_km` set when the
  /// centre code contains "399", acceleration filled.
  asio::awaitable<Result> fetch_vectors_inner(std::string mission_id, std::int32_t naif_id, std::string center,
                                              time::Instant start, time::Instant stop, std::string step) const;

  /// The closest approach of spacecraft `naif_id` to body `target` within
  /// [start, stop]: an hourly pass over the window, then a pass by the minute
  /// ±1 hour around the nearest hourly sample. Nothing when either pass has
  /// no samples. Defined in closest_approach.cpp.
  asio::awaitable<std::expected<std::optional<ClosestApproach>, HorizonsError>> fetch_closest_approach(
      std::int32_t naif_id, std::int32_t target, time::Instant start, time::Instant stop) const;

  const http::Client& http_client() const { return http_; }
  const std::string& endpoint_url() const { return endpoint_url_; }

 private:
  http::Client http_;
  std::string endpoint_url_;
};

/// The UTC instant after the first `marker` of a Horizons error text, such as
/// "prior to A.D. " in "No ephemeris for target … prior to A.D. 2022-NOV-16
/// 06:29:37.0000 TDB" (2022-11-16 06:28:27.816 UTC). Nothing when the marker
/// is missing or the rest of the text is not exactly such a TDB date.
std::optional<time::Instant> parse_horizons_range_date(std::string_view text, std::string_view marker);

}  // namespace zenvara_core::horizons
