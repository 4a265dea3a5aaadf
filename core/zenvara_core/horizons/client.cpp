/*
 * Asks the Horizons service for the vectors of one object over a time window and turns the answer
 * into a trajectory. fetch_vectors makes the request through fetch_vectors_inner; if the service's
 * error text names a date limit inside the window, it narrows the window and asks once more. Times
 * are UTC in the query and TDB in the exchange, so they are converted on the way out and the
 * limits on the way back.
 */
#include "zenvara_core/horizons/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/horizons/tdb_date.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_core::horizons {
namespace {


// "'2026-04-02 12:01:09'": the TDB time of a UTC instant in whole seconds,
// quotes included; the fraction is dropped so the window never grows.
std::string tdb_request_time(time::Instant utc) {
  // An instant within 69 s of the last one has no TDB instant; the last one
  // is sent, and Horizons refuses a window that far out.
  const auto [date, time_of_day] = time::calendar_parts(time::checked_add(utc, kTdbMinusUtc).value_or(time::kLatest));
  return fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}'", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time_of_day.hours().count(), time_of_day.minutes().count(), time_of_day.seconds().count());
}

std::vector<std::pair<std::string, std::string>> request_parameters(std::int32_t naif_id, const VectorQuery& query) {
  return {
      {"format", "json"},
      {"COMMAND", std::to_string(naif_id)},
      {"OBJ_DATA", "NO"},
      {"MAKE_EPHEM", "YES"},
      {"EPHEM_TYPE", "VECTORS"},
      {"CENTER", query.center},
      {"START_TIME", tdb_request_time(query.start)},
      {"STOP_TIME", tdb_request_time(query.stop)},
      {"STEP_SIZE", query.step},
      {"VEC_TABLE", "2"},
  };
}

}  // namespace

// Only setting up the HTTP client can fail here; the address is stored without a check.
std::expected<HorizonsClient, http::Error> HorizonsClient::create(std::string endpoint_url,
                                                                  std::chrono::milliseconds total_timeout) {
  auto http = http::Client::create(http::ClientOptions{
      .total_timeout = total_timeout,
      .user_agent = std::nullopt,
  });
  if (!http) return std::unexpected(std::move(http.error()));
  return HorizonsClient(std::move(*http), std::move(endpoint_url));
}

// The arguments are taken by value because the coroutine outlives the call that starts it. The
// client itself must live until the awaitable finishes, since its members are read through it.
asio::awaitable<HorizonsClient::Result> HorizonsClient::fetch_vectors_inner(std::string series_key,
                                                                            std::int32_t naif_id,
                                                                            VectorQuery query) const {
  http::Request request{
      .url = endpoint_url_,
      .query = request_parameters(naif_id, query),
      .body_limit = kMaxResponseBytes,
  };
  // Every status goes on to the body: Horizons explains failures there.
  auto response = co_await http_.get(std::move(request));
  if (!response) {
    // An oversized body is reported as a parse error, not as a transport failure.
    if (response.error().kind == http::ErrorKind::too_large) {
      co_return std::unexpected(HorizonsError::parse("Horizons response exceeds size limit"));
    }
    co_return std::unexpected(HorizonsError::http(std::move(response.error())));
  }
  auto result = result_from_response(response->body);
  if (!result) co_return std::unexpected(std::move(result.error()));
  co_return trajectory_from_result(*result, series_key, query.center);
}

asio::awaitable<HorizonsClient::Result> HorizonsClient::fetch_vectors(std::string series_key, std::int32_t naif_id,
                                                                      VectorQuery query) const {
  // The key and the window are copied here because a second attempt may need them.
  auto first = co_await fetch_vectors_inner(series_key, naif_id, query);
  if (first || first.error().kind() != HorizonsError::Kind::Api) co_return first;

  const std::string& text = first.error().text();
  const auto prior = parse_horizons_range_date(text, "prior to A.D. ");
  const auto after = parse_horizons_range_date(text, "after A.D. ");
  // A limit counts only if it lies inside the window. Otherwise the retry would widen the window
  // or repeat the same request.
  const bool moves_start = prior && *prior > query.start;
  const bool moves_stop = after && *after < query.stop;
  if (!moves_start && !moves_stop) co_return first;

  // The limits come from the answer's text; one second inside them may not exist.
  if (moves_start) query.start = time::checked_add(*prior, std::chrono::seconds{1}).value_or(*prior);
  if (moves_stop) query.stop = time::checked_add(*after, -std::chrono::seconds{1}).value_or(*after);
  log::warn(kLogTarget, "Horizons range error for {}, retrying [{} → {}]", series_key,
            time::format_display(query.start), time::format_display(query.stop));
  // The second answer is final, even if it is another range error.
  auto second = co_await fetch_vectors_inner(std::move(series_key), naif_id, std::move(query));
  co_return second;
}

// Reads the date that directly follows the first occurrence of the marker, so the marker must
// include the space before it. A missing marker and an unreadable date both give nothing. The
// result is UTC, ready to compare with the query's window.
std::optional<time::Instant> parse_horizons_range_date(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto tdb = parse_calendar_date(strip_tdb_suffix(text.substr(at + marker.size())));
  if (!tdb) return std::nullopt;
  return utc_from_tdb(*tdb);
}

}  // namespace zenvara_core::horizons
