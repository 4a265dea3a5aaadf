/*
 * Converts between nanosecond instants and their RFC 3339 or display texts, and does arithmetic on
 * instants without overflow. Reading goes from digits to a checked date, then to a time of day and
 * an offset, which are summed into one instant; writing splits an instant back into calendar
 * parts. Sums that could leave the 64-bit range are formed in 128 bits and narrowed in one place,
 * after the range check. Failures come back as an empty optional or an error text.
 */
#include "zenvara_core/time/instant.hpp"

#include <charconv>

#include <fmt/format.h>

#include "zenvara_core/text/decimal.hpp"
#include "zenvara_core/text/excerpt.hpp"

namespace zenvara_core::time {
namespace {

using std::chrono::nanoseconds;

// "" or ".123" / ".123456" / ".123456789": the fewest of 3, 6 or 9 digits
// that hold the fraction exactly.
std::string fraction_text(long long fraction_ns) {
  if (fraction_ns == 0) return {};
  // Zero padding keeps the place value: 100 ms is written ".100" and 1 ns ".000000001".
  if (fraction_ns % 1'000'000 == 0) return fmt::format(".{:03}", fraction_ns / 1'000'000);
  if (fraction_ns % 1'000 == 0) return fmt::format(".{:06}", fraction_ns / 1'000);
  return fmt::format(".{:09}", fraction_ns);
}

std::string format_with(Instant instant, char separator, std::string_view suffix) {
  const auto [date, time] = calendar_parts(instant);
  return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}{}{}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), separator,
                     time.hours().count(), time.minutes().count(), time.seconds().count(),
                     fraction_text(time.subseconds().count()), suffix);
}

// Reads `count` digits at `pos`; `out` is left as it was on failure. The position is tested first
// because substr throws when it lies past the end.
bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos > text.size()) return false;
  const auto value = text::read_fixed_digits(text.substr(pos), count);
  if (!value) return false;
  out = static_cast<int>(*value);
  return true;
}

using Wide = __int128;
// In 64 bits the product of days and nanoseconds would overflow for dates a text may well name:
// 9999-12-31 is about 2.5e20 ns after 1970, while the limit is about 9.2e18.
constexpr Wide kNsPerDay = Wide{86'400} * 1'000'000'000;

std::optional<Instant> from_wide(Wide ns) {
  if (ns < Wide{kEarliest.time_since_epoch().count()} || ns > Wide{kLatest.time_since_epoch().count()}) {
    return std::nullopt;
  }
  return Instant{nanoseconds{static_cast<std::int64_t>(ns)}};
}

}  // namespace

CalendarParts calendar_parts(Instant instant) {
  // In days and nanoseconds apart: the midnight of the first day is not an
  // Instant, so floor<days>(instant) would leave the range.
  constexpr std::int64_t kDayNs = 86'400'000'000'000;
  const std::int64_t ns = instant.time_since_epoch().count();
  std::int64_t day = ns / kDayNs;
  std::int64_t rest = ns % kDayNs;
  // Division truncates toward zero, so instants before 1970 leave a negative rest. One nanosecond
  // before the epoch gives day 0 and rest -1, which becomes day -1 and 23:59:59.999999999.
  if (rest < 0) {
    --day;
    rest += kDayNs;
  }
  return CalendarParts{std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}},
                       std::chrono::hh_mm_ss<nanoseconds>{nanoseconds{rest}}};
}

std::optional<Instant> instant_at(std::chrono::sys_days date, nanoseconds time_of_day, nanoseconds offset) {
  return from_wide(Wide{date.time_since_epoch().count()} * kNsPerDay + time_of_day.count() + offset.count());
}

std::optional<Instant> checked_add(Instant instant, nanoseconds delta) {
  return from_wide(Wide{instant.time_since_epoch().count()} + delta.count());
}

std::optional<Instant> checked_add_seconds(Instant instant, std::int64_t seconds) {
  return from_wide(Wide{instant.time_since_epoch().count()} + Wide{seconds} * 1'000'000'000);
}

std::int64_t whole_seconds_between(Instant later, Instant earlier) {
  // Integer division truncates toward zero; the quotient is below 2^35.
  const Wide difference = Wide{later.time_since_epoch().count()} - Wide{earlier.time_since_epoch().count()};
  return static_cast<std::int64_t>(difference / 1'000'000'000);
}

std::optional<nanoseconds> checked_difference(Instant later, Instant earlier) {
  std::int64_t difference = 0;
  // Two instants can lie almost 2^64 ns apart, twice what the signed result holds; the builtin
  // reports that instead of overflowing.
  if (__builtin_sub_overflow(later.time_since_epoch().count(), earlier.time_since_epoch().count(), &difference)) {
    return std::nullopt;
  }
  return nanoseconds{difference};
}

Instant now() {
  // The system clock's tick differs between platforms, so it is converted to nanoseconds
  // explicitly.
  return std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now());
}

std::string format_rfc3339(Instant instant) { return format_with(instant, 'T', "Z"); }

std::string format_display(Instant instant) { return format_with(instant, ' ', " UTC"); }

std::expected<std::chrono::sys_days, std::string> make_date(int year, unsigned month, unsigned day) {
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                        std::chrono::day{day}};
  // Must come before the conversion to days, which would carry 2026-02-30 over into March without
  // complaint.
  if (!ymd.ok()) return std::unexpected(fmt::format("no such date {:04}-{:02}-{:02}", year, month, day));
  return std::chrono::sys_days{ymd};
}

std::expected<Instant, std::string> parse_rfc3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
  const auto bad = [&](std::string_view why) {
    return std::unexpected(fmt::format("invalid RFC 3339 date-time {}: {}", text::quoted_excerpt(text, 64), why));
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test stands before the first use of `text[4]`; once 19 characters are known to exist,
  // the fixed positions up to the seconds can be indexed freely.
  if (!read_digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !read_digits(text, 5, 2, month) || text[7] != '-' || !read_digits(text, 8, 2, day)) {
    return bad("expected a date YYYY-MM-DD");
  }
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return bad("expected 'T' after the date");
  if (!read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) ||
      text[16] != ':' || !read_digits(text, 17, 2, second)) {
    return bad("expected a time HH:MM:SS");
  }
  // Second 60 is let through for any minute, not only those that had a leap second.
  if (hour > 23 || minute > 59 || second > 60) return bad("time out of range");
  const auto date = make_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!date) return bad("date out of range");

  std::size_t pos = 19;
  long long fraction_ns = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    // The first digit is worth 100 ms, so ".5" adds 500'000'000 without knowing how many digits
    // follow.
    long long scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond nanoseconds are dropped.
      fraction_ns += (text[pos] - '0') * scale;
      // After the ninth digit this becomes 0, so further digits are consumed but add nothing, and
      // the sum stays below one second.
      scale /= 10;
      ++pos;
    }
    if (pos == start) return bad("expected digits after '.'");
  }
  if (pos >= text.size()) return bad("missing UTC offset");
  std::chrono::minutes offset{0};
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    int oh = 0, om = 0;
    // The bound is tested before the colon is read. "+0200" fails here, since a digit stands where
    // the colon belongs.
    if (!read_digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !read_digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad("invalid UTC offset");
    }
    offset = std::chrono::hours{oh} + std::chrono::minutes{om};
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return bad("missing UTC offset");
  }
  if (pos != text.size()) return bad("unexpected text after the date-time");

  // A leap second is held at the last nanosecond of its minute.
  const bool leap = second == 60;
  // For second 60 the parsed fraction is ignored: the minute plus 60 s less 1 ns is 59.999999999.
  const nanoseconds time_of_day = std::chrono::hours{hour} + std::chrono::minutes{minute} +
                                  (leap ? std::chrono::seconds{60} - nanoseconds{1}
                                        : std::chrono::seconds{second} + nanoseconds{fraction_ns});
  // Local time is ahead of UTC by the offset, so it is subtracted: 00:35:12+02:00 becomes 22:35:12
  // on the day before. The time of day may thus go below zero or past 24 hours, which the sum in
  // nanoseconds absorbs.
  const auto instant = instant_at(*date, time_of_day, -offset);
  if (!instant) return bad(kOutOfRangeText);
  return *instant;
}

}  // namespace zenvara_core::time
