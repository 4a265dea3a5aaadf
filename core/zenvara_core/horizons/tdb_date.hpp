#pragma once
// Calendar dates as Horizons writes them, and the fixed UTC-TDB offset.

#include <chrono>
#include <expected>
#include <optional>
#include <string_view>

#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::horizons {

/// TDB = UTC + 69.184 s. Horizons reads and writes TDB; one fixed offset is
/// enough at the precision we draw (no leap-second table, no periodic terms).
inline constexpr std::chrono::milliseconds kTdbMinusUtc{69'184};

/// Reads "YYYY-Mon-DD HH:MM:SS" with an optional "." and fraction digits
/// (the pattern "%Y-%b-%d %H:%M:%S%.f"): four-digit year, English three-letter
/// month name in any letter case, two-digit day, hours, minutes and seconds.
/// The whole text must match. The instant is in the text's own time scale.
/// The error says what is wrong; a date outside the instants' range is
/// `time::kOutOfRangeText`.
std::expected<time::Instant, std::string_view> parse_calendar_date(std::string_view text);

/// A TDB instant read from Horizons as UTC (minus `kTdbMinusUtc`), or
/// nothing when that leaves the instants' range.
std::optional<time::Instant> utc_from_tdb(time::Instant tdb);

/// The date part of "2022-NOV-16 06:29:37.0000 TDB": trailing white space,
/// then every trailing "TDB", then white space at both ends removed.
std::string_view strip_tdb_suffix(std::string_view text);

}  // namespace zenvara_core::horizons
