#pragma once
// The keys that trajectory samples are stored and asked for under. A mission's
// data comes in up to three series: its own, the Moon's beside a crewed lunar
// flight, and the whole flight of a mission tracked about the Sun. The page's
// command and the web server both resolve a key here, so a key that names no
// series gets the same answer from both.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::service {

enum class SeriesKind {
  own,     // the mission's id: its samples around now
  moon,    // "{id}-moon": the Moon over a crewed lunar flight's window
  flight,  // "{id}-flight": launch to now, coarse, fetched once a day
};

/// "{id}", "{id}-moon" or "{id}-flight".
std::string series_key(std::string_view mission_id, SeriesKind kind);
std::string moon_key(std::string_view mission_id);
std::string flight_key(std::string_view mission_id);

/// Whether `mission` has a series of this kind: its own always, the Moon's
/// when it is a crewed lunar flight, a whole flight when it is tracked about
/// the Sun (samples come only once it has flown more than 90 days).
bool has_series(const models::Mission& mission, SeriesKind kind);

/// The kind of series that `key` names in `catalogue`: a mission's own id
/// first, then a Moon or whole-flight key of a mission that has that series.
/// Nothing for any other key, approach-search labels included.
std::optional<SeriesKind> series_kind(std::span<const models::Mission> catalogue, std::string_view key);

}  // namespace zenvara_core::service
