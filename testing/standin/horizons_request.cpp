/*
 * Reads the decoded query parameters into a VectorRequest and works out the row times it asks for.
 * read_vector_request refuses unknown names first, then unsupported values and missing parameters,
 * and then hands the times and the step to parse_request_time and parse_step. row_times takes the
 * finished request and lists its instants in ascending order. Failures travel as message texts in
 * std::expected, and the first one found ends the reading.
 */
#include "standin/horizons_request.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace standin {
namespace {

using zenvara_core::time::Instant;

using zenvara_core::text::ascii_lower;
using zenvara_core::text::trim;

// The API lets any value be quoted, and real clients quote some and not others.
std::string_view unquote(std::string_view s) {
  // Takes off one matching pair of quotes and the blanks on both sides of it. An unpaired quote
  // stays in the text, so the parser that follows rejects it. The result is a view into the
  // argument, which must stay alive.
  s = trim(s);
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) s = trim(s.substr(1, s.size() - 2));
  return s;
}

using zenvara_core::text::read_integer;

// A small cursor over date text.
struct Cursor {
  std::string_view s;
  // Takes up to max digits and leaves further ones in place for the next step to trip over. With
  // fewer than min it consumes nothing, which lets read_month go on to try a name.
  std::optional<int> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    while (n < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
    if (n < min) return std::nullopt;
    auto value = read_integer<int>(s.substr(0, n));
    s.remove_prefix(n);
    return value;
  }
  bool literal(char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
  }
};

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Accepts a number or a three-letter name in any case. The number is not range-checked here;
// make_date judges it together with the day. Of "April" three letters are taken, and the missing
// '-' after them then fails the date.
std::optional<unsigned> read_month(Cursor& c) {
  if (auto number = c.digits(1, 2)) return static_cast<unsigned>(*number);
  if (c.s.size() < 3) return std::nullopt;
  const std::string name = ascii_lower(c.s.substr(0, 3));
  auto it = std::find(kMonths.begin(), kMonths.end(), name);
  if (it == kMonths.end()) return std::nullopt;
  c.s.remove_prefix(3);
  return static_cast<unsigned>(it - kMonths.begin() + 1);
}

}  // namespace

std::expected<Instant, std::string> parse_request_time(std::string_view text) {
  const std::string_view original = unquote(text);
  const auto bad = [&] { return std::unexpected(fmt::format("Cannot interpret date '{}'", original)); };
  Cursor c{original};
  auto year = c.digits(4, 4);
  // Instants have nanosecond resolution in 64 bits: 1678 to 2261.
  if (!year || *year < 1700 || *year > 2250 || !c.literal('-')) return bad();
  auto month = read_month(c);
  if (!month || !c.literal('-')) return bad();
  auto day = c.digits(1, 2);
  if (!day) return bad();
  auto date = zenvara_core::time::make_date(*year, *month, static_cast<unsigned>(*day));
  if (!date) return bad();
  Instant instant{*date};
  // A date alone means midnight at its start.
  if (c.s.empty()) return instant;
  if (!c.literal(' ') && !c.literal('T')) return bad();
  while (c.literal(' ')) {
  }
  auto hours = c.digits(1, 2);
  if (!hours || *hours > 23 || !c.literal(':')) return bad();
  auto minutes = c.digits(2, 2);
  if (!minutes || *minutes > 59) return bad();
  instant += std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
  if (c.literal(':')) {
    auto seconds = c.digits(2, 2);
    if (!seconds || *seconds > 59) return bad();
    instant += std::chrono::seconds(*seconds);
    if (c.literal('.')) {
      std::int64_t nanos = 0;
      int places = 0;
      while (!c.s.empty() && std::isdigit(static_cast<unsigned char>(c.s.front()))) {
        // Digits past the ninth are consumed but dropped, since an Instant counts nanoseconds and
        // more would overflow nothing but precision it lacks.
        if (places < 9) {
          nanos = nanos * 10 + (c.s.front() - '0');
          ++places;
        }
        c.s.remove_prefix(1);
      }
      if (places == 0) return bad();
      // Pads to nine places: ".25" arrives as 25 with two places and becomes 250'000'000 ns.
      for (; places < 9; ++places) nanos *= 10;
      instant += std::chrono::nanoseconds(nanos);
    }
  }
  // Anything left over, such as " UTC", makes the whole time unreadable, so a zone suffix is not
  // silently ignored.
  if (!c.s.empty()) return bad();
  return instant;
}

// A bare number is a count of equal intervals; a number with a unit becomes minutes, so "1d" is
// 1440. Success leaves either intervals or length above zero, and row_times relies on that when it
// divides by the length.
std::expected<Step, std::string> parse_step(std::string_view text) {
  const std::string_view original = unquote(text);
  const auto bad = [&] { return std::unexpected(fmt::format("Cannot interpret STEP_SIZE '{}'", original)); };
  std::size_t n = 0;
  while (n < original.size() && std::isdigit(static_cast<unsigned char>(original[n]))) ++n;
  auto count = read_integer<std::int64_t>(original.substr(0, n));
  // The cap keeps the multiplication below small: at most 1'000'000 · 1440 minutes.
  if (!count || *count < 1 || *count > 1'000'000) return bad();
  const std::string unit = ascii_lower(trim(original.substr(n)));
  Step step;
  if (unit.empty()) {
    step.intervals = *count;
    step.header_text = fmt::format("{} equal intervals", *count);
    return step;
  }
  std::int64_t minutes = 0;
  if (unit == "m" || unit == "min" || unit == "mins" || unit == "minute" || unit == "minutes") {
    minutes = *count;
  } else if (unit == "h" || unit == "hr" || unit == "hrs" || unit == "hour" || unit == "hours") {
    minutes = *count * 60;
  } else if (unit == "d" || unit == "day" || unit == "days") {
    minutes = *count * 1440;
  } else {
    return bad();
  }
  // The longest step is 36,600 days. In nanoseconds that is about 3.2e18, which still fits in 64
  // bits.
  if (minutes > 100 * 366 * 1440) return bad();
  step.length = std::chrono::minutes(minutes);
  step.header_text = fmt::format("{} minutes", minutes);
  return step;
}

std::expected<VectorRequest, std::string> read_vector_request(const QueryParams& params) {
  // Names are matched exactly, including case. An unlisted one is refused, so a client learns that
  // an option has no effect here.
  static constexpr std::array<std::string_view, 10> kKnown = {
      "format", "COMMAND", "OBJ_DATA", "MAKE_EPHEM", "EPHEM_TYPE", "CENTER", "START_TIME", "STOP_TIME", "STEP_SIZE", "VEC_TABLE"};
  for (const auto& [key, value] : params) {
    if (std::find(kKnown.begin(), kKnown.end(), key) == kKnown.end()) {
      return std::unexpected(fmt::format("Unsupported parameter '{}'", key));
    }
  }
  // Returns a copy, because unquote gives a view into the local value, which ends with the lambda.
  const auto value_of = [&](std::string_view key) -> std::optional<std::string> {
    auto v = query_param(params, key);
    if (!v) return std::nullopt;
    return std::string(unquote(*v));
  };
  // An absent parameter passes; a present one must match in any case. The expected text has to be
  // given in lower case.
  const auto require = [&](std::string_view key, std::string_view expected_lower) -> std::expected<void, std::string> {
    auto v = value_of(key);
    if (v && ascii_lower(*v) != expected_lower) return std::unexpected(fmt::format("Unsupported {} value '{}'", key, *v));
    return {};
  };

  VectorRequest request;
  if (auto format = value_of("format")) {
    const std::string f = ascii_lower(*format);
    if (f != "json" && f != "text") return std::unexpected(fmt::format("Unsupported format value '{}'", *format));
    request.json = f == "json";
  }
  for (auto [key, expected_value] : {std::pair{"MAKE_EPHEM", "yes"}, std::pair{"EPHEM_TYPE", "vectors"}, std::pair{"VEC_TABLE", "2"}}) {
    if (auto ok = require(key, expected_value); !ok) return std::unexpected(ok.error());
  }
  if (auto obj = value_of("OBJ_DATA"); obj && ascii_lower(*obj) != "yes" && ascii_lower(*obj) != "no") {
    return std::unexpected(fmt::format("Unsupported OBJ_DATA value '{}'", *obj));
  }

  // All five are checked before the first is read, so the dereferences of value_of below always
  // find a value.
  for (std::string_view key : {"COMMAND", "CENTER", "START_TIME", "STOP_TIME", "STEP_SIZE"}) {
    if (!value_of(key)) return std::unexpected(fmt::format("Missing parameter '{}'", key));
  }
  const std::string command = *value_of("COMMAND");
  auto body = read_integer<std::int32_t>(command);
  if (!body) return std::unexpected(fmt::format("Cannot interpret COMMAND '{}' (a NAIF id is expected)", command));
  request.body = *body;

  request.centre_code = *value_of("CENTER");
  // This views request.centre_code, which must not change while it is in use. "500@399", "@399"
  // and "399" all come down to 399.
  std::string_view centre = request.centre_code;
  if (centre.starts_with("500@")) {
    centre.remove_prefix(4);
  } else if (centre.starts_with("@")) {
    centre.remove_prefix(1);
  }
  auto centre_body = read_integer<std::int32_t>(centre);
  if (!centre_body) return std::unexpected(fmt::format("Cannot interpret CENTER '{}' (500@ and a NAIF id are expected)", request.centre_code));
  request.centre = *centre_body;

  auto start = parse_request_time(*value_of("START_TIME"));
  if (!start) return std::unexpected("START_TIME: " + start.error());
  auto stop = parse_request_time(*value_of("STOP_TIME"));
  if (!stop) return std::unexpected("STOP_TIME: " + stop.error());
  auto step = parse_step(*value_of("STEP_SIZE"));
  if (!step) return std::unexpected(step.error());
  request.start_tdb = *start;
  request.stop_tdb = *stop;
  request.step = *step;
  return request;
}

std::expected<std::vector<Instant>, std::string> row_times(const VectorRequest& request) {
  if (request.stop_tdb < request.start_tdb) return std::unexpected(std::string("STOP_TIME precedes START_TIME"));
  const auto window = request.stop_tdb - request.start_tdb;
  std::int64_t rows = 0;
  if (request.step.intervals > 0) {
    // With a zero window all the intervals would fall on the same instant, so a single row stands
    // for them.
    rows = window.count() == 0 ? 1 : request.step.intervals + 1;
  } else {
    // Whole steps that fit, plus the start: a window of 2 h less 1 s with a 1 h step gives 2 rows.
    rows = window / request.step.length + 1;
  }
  // Tested before the reservation, so an oversized request costs no memory.
  if (rows > kMaxRows) {
    return std::unexpected(fmt::format("Projected output of {} rows exceeds the {} row limit; change the step size", rows, kMaxRows));
  }
  std::vector<Instant> times;
  times.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t k = 0; k < rows; ++k) {
    if (request.step.intervals > 0 && window.count() != 0) {
      // Scaled in long double: window * k can leave 64 bits for long windows.
      const long double fraction = static_cast<long double>(k) / static_cast<long double>(request.step.intervals);
      // For 24 h in 4 intervals, k = 1 gives a quarter of the window, 6 h, and k = 4 gives the
      // stop itself. Scaling the window anew for each row keeps rounding from adding up.
      times.push_back(request.start_tdb +
                      std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<long double>(window.count()) * fraction)));
    } else {
      times.push_back(request.start_tdb + k * request.step.length);
    }
  }
  return times;
}

}  // namespace standin
