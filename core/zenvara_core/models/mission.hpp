#pragma once
// The catalogue records: a mission, its milestones and its crew. Plain values
// that own all their texts and lists; copies are deep.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zenvara_core/text/enum_texts.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::models {

/// Kind of mission.
enum class MissionType {
  crewed_lunar,
  interstellar,
  planetary_orbit,
  lagrange,
  flyby,
  heliocentric,
  kuiper_belt
};

/// Current state of a mission.
enum class MissionStatus { pre_launch, active, cruise, orbit, extended, completed, lost };

/// Frame in which a mission's trajectory is fetched and drawn.
enum class ReferenceFrame { sun_centered, earth_centered, planet_centered };

/// State of a milestone as recorded in the catalogue.
enum class MilestoneStatus { completed, upcoming, in_progress };

/// The JSON text of each value ("crewed_lunar", "pre_launch", ...), the only
/// form there is; each table lists every value, in declaration order.
inline constexpr std::array<text::EnumText<MissionType>, 7> kMissionTypeTexts{{
    {MissionType::crewed_lunar, "crewed_lunar"},
    {MissionType::interstellar, "interstellar"},
    {MissionType::planetary_orbit, "planetary_orbit"},
    {MissionType::lagrange, "lagrange"},
    {MissionType::flyby, "flyby"},
    {MissionType::heliocentric, "heliocentric"},
    {MissionType::kuiper_belt, "kuiper_belt"},
}};
inline constexpr std::array<text::EnumText<MissionStatus>, 7> kMissionStatusTexts{{
    {MissionStatus::pre_launch, "pre_launch"},
    {MissionStatus::active, "active"},
    {MissionStatus::cruise, "cruise"},
    {MissionStatus::orbit, "orbit"},
    {MissionStatus::extended, "extended"},
    {MissionStatus::completed, "completed"},
    {MissionStatus::lost, "lost"},
}};
inline constexpr std::array<text::EnumText<ReferenceFrame>, 3> kReferenceFrameTexts{{
    {ReferenceFrame::sun_centered, "sun_centered"},
    {ReferenceFrame::earth_centered, "earth_centered"},
    {ReferenceFrame::planet_centered, "planet_centered"},
}};
inline constexpr std::array<text::EnumText<MilestoneStatus>, 3> kMilestoneStatusTexts{{
    {MilestoneStatus::completed, "completed"},
    {MilestoneStatus::upcoming, "upcoming"},
    {MilestoneStatus::in_progress, "in_progress"},
}};
static_assert(text::in_declaration_order(kMissionTypeTexts) && text::in_declaration_order(kMissionStatusTexts) &&
              text::in_declaration_order(kReferenceFrameTexts) && text::in_declaration_order(kMilestoneStatusTexts));

/// One person of a mission's crew.
struct CrewMember {
  std::string name;
  std::string role;  // e.g. "Commander"
  std::string agency;
  std::string nationality;
  std::string bio;
  std::optional<std::string> image_url;

  bool operator==(const CrewMember&) const = default;
};

/// One event of a mission, placed by elapsed time, by date, or both.
struct Milestone {
  std::string name;
  std::string description;
  /// Mission elapsed time after the launch instant.
  std::optional<double> met_seconds;
  std::optional<time::Instant> date;
  MilestoneStatus status = MilestoneStatus::upcoming;
  /// Announce it by desktop notifications before and when it happens.
  bool notify = false;
  /// NAIF id of the body whose closest approach to the spacecraft this
  /// milestone marks (301 the Moon); drives the closest-approach search.
  std::optional<std::int32_t> horizons_approach_naif;

  bool operator==(const Milestone&) const = default;
};

/// One tracked mission. Field order is the order of keys in its JSON form.
struct Mission {
  std::string id;  // e.g. "artemis-2": the key commands and the page use
  std::string name;
  std::string agency;
  std::string spacecraft;
  std::int32_t naif_id = 0;     // target of trajectory queries
  std::string dsn_target_name;  // matched against the DSN feed's targets
  MissionStatus status = MissionStatus::active;
  MissionType mission_type = MissionType::planetary_orbit;
  time::Instant launch_date{};
  std::string launch_vehicle;
  std::string launch_site;
  std::string destination;
  std::optional<time::Instant> end_date;
  std::string description;
  std::optional<std::string> image_url;
  std::optional<std::string> info_url;
  ReferenceFrame reference_frame = ReferenceFrame::sun_centered;
  std::vector<CrewMember> crew;       // display order; empty when uncrewed
  std::vector<Milestone> milestones;  // display order

  bool operator==(const Mission&) const = default;
};

}  // namespace zenvara_core::models
