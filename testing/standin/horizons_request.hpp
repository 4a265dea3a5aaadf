#pragma once
// The vector-table requests the stand-in understands: the parameters the
// Horizons API reads for state vectors, their values, and the row times.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "standin/query.hpp"
#include "zenvara_core/time/instant.hpp"

namespace standin {

/// STEP_SIZE: a length ("10m", "1h", "1d", "2 hours") or a number of equal
/// intervals over the window ("12").
struct Step {
  std::chrono::nanoseconds length{0};
  std::int64_t intervals = 0;  // set instead of `length` for a bare number
  std::string header_text;     // what the table header says: "60 minutes"
};

struct VectorRequest {
  bool json = true;  // format=json (default) or format=text
  std::int32_t body = 0;
  std::int32_t centre = 0;
  std::string centre_code;  // as sent, without quotes
  zenvara_core::time::Instant start_tdb{};
  zenvara_core::time::Instant stop_tdb{};
  Step step;
};

/// Reads the parameters; the error text says which one is wrong. Known keys:
/// format, COMMAND, OBJ_DATA, MAKE_EPHEM, EPHEM_TYPE, CENTER, START_TIME,
/// STOP_TIME, STEP_SIZE, VEC_TABLE; any other key is refused. Values may be
/// quoted with ' or ".
std::expected<VectorRequest, std::string> read_vector_request(const QueryParams& params);

/// "2026-04-02 12:01:09", "2026-Apr-02 12:01", "2026-04-02" (optionally with
/// a fraction of the second); the instant in the text's own time scale.
std::expected<zenvara_core::time::Instant, std::string> parse_request_time(std::string_view text);

std::expected<Step, std::string> parse_step(std::string_view text);

/// The most rows one answer holds; a window and step that ask for more are refused.
inline constexpr std::int64_t kMaxRows = 30'000;

/// The row times: start, start + step, ... up to and including stop (or the
/// ends of the equal intervals). Stop before start, or more than kMaxRows
/// rows, is an error.
std::expected<std::vector<zenvara_core::time::Instant>, std::string> row_times(const VectorRequest& request);

}  // namespace standin
