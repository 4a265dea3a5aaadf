#pragma once
// UTC instants with nanosecond resolution and their texts.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace zenvara_core::time {

/// A UTC instant, nanosecond resolution. Leap seconds are not counted.
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

/// The current UTC time.
Instant now();

/// RFC 3339 in UTC with "Z", e.g. "2026-04-01T22:35:12Z"; a fraction of the
/// second only when it is not zero, with 3, 6 or 9 digits as the value needs.
std::string format_rfc3339(Instant instant);

/// The default display of an instant: "2022-11-16 06:28:27.816 UTC" (date,
/// space, time with a 3/6/9-digit fraction only when not zero, space, "UTC").
std::string format_display(Instant instant);

/// Reads an RFC 3339 date-time with an offset ("Z", "z" or ±HH:MM) and
/// converts it to UTC. A text without an offset is an error. The error text
/// says what is wrong with the input.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

/// Days since 1970-01-01 for a proleptic Gregorian date, or nothing when the
/// date does not exist (month 1..12, day within the month).
std::expected<std::chrono::sys_days, std::string> make_date(int year, unsigned month, unsigned day);

}  // namespace zenvara_core::time
