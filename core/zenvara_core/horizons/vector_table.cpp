#include "zenvara_core/horizons/vector_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <optional>

#include "zenvara_core/horizons/tdb_date.hpp"
#include "zenvara_core/horizons/text_lines.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/decimal.hpp"
#include "zenvara_core/text/excerpt.hpp"
#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::horizons {
namespace {

constexpr std::string_view kInvalidFloat = "invalid float literal";

std::unexpected<HorizonsError> parse_failure(std::string text) {
  return std::unexpected(HorizonsError::parse(std::move(text)));
}

// A line of the answer as quoted in an error. Real lines are short; one of
// megabytes is cut so that its error stays a readable log line.
constexpr std::size_t kQuotedLineBytes = 1024;
std::string quoted_line(std::string_view line) { return text::excerpt(line, kQuotedLineBytes); }

// 1-based number of the line of `text` that `line` (a view into it) starts.
std::size_t line_number(std::string_view text, std::string_view line) {
  const auto offset = static_cast<std::size_t>(line.data() - text.data());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// First occurrence of a short needle: memchr to its first character, then an
// inline compare; a table line is short and labels are two characters.
std::size_t find_short(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > text.size()) return std::string_view::npos;
  const char* const begin = text.data();
  const char* p = begin;
  const char* const last = begin + (text.size() - needle.size());
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<std::size_t>(last - p) + 1));
    if (p == nullptr) return std::string_view::npos;
    std::size_t i = 1;
    while (i < needle.size() && p[i] == needle[i]) ++i;
    if (i == needle.size()) return static_cast<std::size_t>(p - begin);
    ++p;
  }
  return std::string_view::npos;
}

// `text` is the whole result, for the line number of a date out of range.
std::expected<time::Instant, HorizonsError> read_date_line(std::string_view text, std::string_view line) {
  constexpr std::string_view kMarker = "A.D. ";
  const auto marker = find_short(line, kMarker);
  if (marker == std::string_view::npos) {
    return parse_failure(fmt::format("No 'A.D.' in date line: {}", quoted_line(line)));
  }
  const std::string_view date_text = strip_tdb_suffix(text::trim(line.substr(marker + kMarker.size())));
  const auto tdb = parse_calendar_date(date_text);
  const std::optional<time::Instant> utc = tdb ? utc_from_tdb(*tdb) : std::nullopt;
  if (utc) return *utc;
  if (!tdb && tdb.error() != time::kOutOfRangeText) {
    return parse_failure(fmt::format("Date parse error '{}': {}", quoted_line(date_text), tdb.error()));
  }
  return parse_failure(fmt::format("Date parse error '{}': {} (line {} of the result)", quoted_line(date_text),
                                   time::kOutOfRangeText, line_number(text, line)));
}

// Without a table, Horizons explains itself on one of the lines.
HorizonsError missing_table_error(std::string_view text) {
  LineReader lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (line.find("No ephemeris") != std::string_view::npos ||
        line.find("INPUT ERROR") != std::string_view::npos ||
        line.find("Cannot find") != std::string_view::npos) {
      return HorizonsError::api(quoted_line(text::trim(line)));
    }
  }
  return HorizonsError::parse("Missing $$SOE marker");
}

}  // namespace

std::expected<double, HorizonsError> extract_labeled_value(std::string_view line, std::string_view label) {
  const auto at = find_short(line, label);
  if (at == std::string_view::npos) {
    return parse_failure(fmt::format("Missing label '{}' in: {}", label, quoted_line(line)));
  }
  std::string_view rest = line.substr(at + label.size());
  // Tables put the "=" right after the label; only other layouts need the search.
  if (!rest.empty() && rest.front() == '=') {
    rest.remove_prefix(1);
  } else if (const auto equals = rest.find('='); equals != std::string_view::npos) {
    rest.remove_prefix(equals + 1);
  }
  rest = text::trim_start(rest);
  if (rest.empty()) return parse_failure(fmt::format("No value after '{}=' in: {}", label, quoted_line(line)));
  // The value runs to the next white space. The number reader stops at the
  // end of a valid number by itself, so the run is measured only when it
  // stopped early, for the message.
  const auto number = text::read_decimal_prefix(rest);
  if (number && (number->length == rest.size() || text::is_ascii_space(rest[number->length]))) return number->value;
  std::size_t length = 0;
  while (length < rest.size() && !text::is_ascii_space(rest[length])) ++length;
  return parse_failure(fmt::format("Float parse error '{}': {}", quoted_line(rest.substr(0, length)), kInvalidFloat));
}

std::expected<std::vector<TrajectoryPoint>, HorizonsError> parse_horizons_vectors(
    std::string_view text, std::string_view series_key) {
  constexpr std::string_view kStart = "$$SOE";
  constexpr std::string_view kEnd = "$$EOE";
  const auto start = text.find(kStart);
  if (start == std::string_view::npos) return std::unexpected(missing_table_error(text));
  const auto body_start = start + kStart.size();
  const auto end = text.find(kEnd, body_start);
  if (end == std::string_view::npos) return parse_failure("Missing $$EOE marker");
  const std::string_view body = text.substr(body_start, end - body_start);

  std::vector<TrajectoryPoint> points;
  // A labelled row takes over 200 bytes: no regrowth for real tables, and
  // little more reserved than needed.
  points.reserve(body.size() / 200);

  // One key for the whole series, shared by its samples.
  const SeriesKey key(series_key);
  LineReader lines(body);
  std::string_view row[3];
  std::size_t filled = 0;
  std::string_view line;
  while (lines.next(line)) {
    if (text::is_blank(line)) continue;
    row[filled++] = line;
    if (filled < 3) continue;
    filled = 0;

    const auto timestamp = read_date_line(text, row[0]);
    if (!timestamp) return std::unexpected(timestamp.error());
    double values[6];
    static constexpr std::string_view kLabels[6] = {"X ", "Y ", "Z ", "VX", "VY", "VZ"};
    for (std::size_t i = 0; i < 6; ++i) {
      const auto value = extract_labeled_value(row[1 + i / 3], kLabels[i]);
      if (!value) return std::unexpected(value.error());
      values[i] = *value;
    }
    TrajectoryPoint& point = points.emplace_back();
    point.series_key = key;
    point.timestamp = *timestamp;
    point.x = values[0];
    point.y = values[1];
    point.z = values[2];
    point.vx = values[3];
    point.vy = values[4];
    point.vz = values[5];
    point.speed_km_s = std::sqrt(point.vx * point.vx + point.vy * point.vy + point.vz * point.vz);
  }
  // A last group of one or two lines is an incomplete row and is dropped.

  log::info(kLogTarget, "Parsed {} trajectory points for {}", points.size(), series_key);
  return points;
}

void compute_acceleration(std::span<TrajectoryPoint> points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Rows come from outside and may lie further apart than a difference of
    // 64-bit nanoseconds reaches; whole seconds are counted exactly.
    const std::int64_t dt_s = time::whole_seconds_between(points[i].timestamp, points[i - 1].timestamp);
    if (dt_s == 0) continue;
    points[i].acceleration_km_s2 = (points[i].speed_km_s - points[i - 1].speed_km_s) / static_cast<double>(dt_s);
  }
}

}  // namespace zenvara_core::horizons
