/*
 * Builds a series key by appending a suffix to the mission's id, and resolves one by stripping the
 * suffix and looking the rest up in the catalogue. Both directions use the same two suffix
 * constants, so they stay in step.
 */
#include "zenvara_core/service/series_key.hpp"

#include <array>
#include <utility>

#include "zenvara_core/service/trajectory_query.hpp"

namespace zenvara_core::service {
namespace {

constexpr std::string_view kMoonSuffix = "-moon";
constexpr std::string_view kFlightSuffix = "-flight";

// The result points into the caller's catalogue and is valid only as long as that is; null when no
// id matches.
const models::Mission* find_mission(std::span<const models::Mission> catalogue, std::string_view id) {
  for (const auto& mission : catalogue) {
    if (mission.id == id) return &mission;
  }
  return nullptr;
}

}  // namespace

std::string series_key(std::string_view mission_id, SeriesKind kind) {
  std::string key(mission_id);
  if (kind == SeriesKind::moon) key += kMoonSuffix;
  if (kind == SeriesKind::flight) key += kFlightSuffix;
  return key;
}

std::string moon_key(std::string_view mission_id) { return series_key(mission_id, SeriesKind::moon); }

std::string flight_key(std::string_view mission_id) { return series_key(mission_id, SeriesKind::flight); }

bool has_series(const models::Mission& mission, SeriesKind kind) {
  switch (kind) {
    case SeriesKind::own:
      return true;
    case SeriesKind::moon:
      return mission.mission_type == models::MissionType::crewed_lunar;
    case SeriesKind::flight:
      return tracked_about_the_sun(mission);
  }
  return false;
}

std::optional<SeriesKind> series_kind(std::span<const models::Mission> catalogue, std::string_view key) {
  // Whole ids go first, so a mission whose own id ends in "-moon" still resolves to its own
  // series.
  if (find_mission(catalogue, key)) return SeriesKind::own;
  constexpr std::array suffixed{std::pair{SeriesKind::moon, kMoonSuffix}, std::pair{SeriesKind::flight, kFlightSuffix}};
  for (const auto& [kind, suffix] : suffixed) {
    if (!key.ends_with(suffix)) continue;
    // "voyager-1-flight" has 16 characters; less the suffix's 7, "voyager-1" is looked up.
    const auto* mission = find_mission(catalogue, key.substr(0, key.size() - suffix.size()));
    // A known mission without this kind of series does not match, so the key ends as nothing.
    if (mission && has_series(*mission, kind)) return kind;
  }
  return std::nullopt;
}

}  // namespace zenvara_core::service
