#pragma once
// UTC instants with nanosecond resolution and their texts.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zenvara_core::time {

/// A UTC instant, nanosecond resolution. Leap seconds are not counted.
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

/// The current UTC time.
Instant now();

/// The calendar date and time of day of an instant. Exact for every instant,
/// those of the first, partly held day (1677-09-21) included, whose midnight
/// lies before `Instant::min()`.
struct CalendarParts {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::nanoseconds> time;
};
CalendarParts calendar_parts(Instant instant);

/// RFC 3339 in UTC with "Z", e.g. "2026-04-01T22:35:12Z"; a fraction of the
/// second only when it is not zero, with 3, 6 or 9 digits as the value needs.
std::string format_rfc3339(Instant instant);

/// The default display of an instant: "2022-11-16 06:28:27.816 UTC" (date,
/// space, time with a 3/6/9-digit fraction only when not zero, space, "UTC").
std::string format_display(Instant instant);

/// The first and last instants an `Instant` holds: nanoseconds in 64 bits
/// reach from 1677-09-21T00:12:43.145224192Z to 2262-04-11T23:47:16.854775807Z.
inline constexpr Instant kEarliest = Instant::min();
inline constexpr Instant kLatest = Instant::max();

/// What readers say of a date outside [kEarliest, kLatest].
inline constexpr std::string_view kOutOfRangeText =
    "outside the range of instants, 1677-09-21T00:12:43.145224192Z to 2262-04-11T23:47:16.854775807Z";

/// Reads an RFC 3339 date-time with an offset ("Z", "z" or ±HH:MM) and
/// converts it to UTC. A text without an offset is an error, and so is a
/// date-time outside [kEarliest, kLatest]. A leap second (second 60, with any
/// fraction) reads as the last nanosecond of its minute, HH:MM:59.999999999:
/// instants count no leap seconds, and this keeps it in the minute and day it
/// names. The error text quotes the input and says what is wrong with it.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

/// The instant of a calendar date and a time of day plus `offset`
/// (nanoseconds, any sign), or nothing when it lies outside [kEarliest, kLatest].
std::optional<Instant> instant_at(std::chrono::sys_days date, std::chrono::nanoseconds time_of_day,
                                  std::chrono::nanoseconds offset = std::chrono::nanoseconds{0});

/// `instant` + `delta`, or nothing when the sum leaves [kEarliest, kLatest].
/// Every shift of an instant taken from outside data goes through here.
std::optional<Instant> checked_add(Instant instant, std::chrono::nanoseconds delta);

/// `instant` + `seconds` whole seconds, the same way; exact for any count.
std::optional<Instant> checked_add_seconds(Instant instant, std::int64_t seconds);

/// Whole seconds from `earlier` to `later`, truncated toward zero (negative
/// when `later` comes first). Exact for any two instants.
std::int64_t whole_seconds_between(Instant later, Instant earlier);

/// `later` - `earlier`, or nothing when the difference does not fit in 64-bit
/// nanoseconds (instants more than about 292 years apart).
std::optional<std::chrono::nanoseconds> checked_difference(Instant later, Instant earlier);

/// Days since 1970-01-01 for a proleptic Gregorian date, or nothing when the
/// date does not exist (month 1..12, day within the month).
std::expected<std::chrono::sys_days, std::string> make_date(int year, unsigned month, unsigned day);

}  // namespace zenvara_core::time
