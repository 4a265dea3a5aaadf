/*
 * Turns the catalogue's four enumerations into the texts that stand for them in JSON. Each
 * overload is a switch over its enumerators that returns a view of a string literal, so the result
 * needs no owner and stays valid for the whole run. The spellings repeat the tables in
 * mission.hpp, which the JSON rules use, so a changed or added value has to be entered in both
 * places.
 */
#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::models {

std::string_view json_text(MissionType value) {
  switch (value) {
    case MissionType::crewed_lunar:
      return "crewed_lunar";
    case MissionType::interstellar:
      return "interstellar";
    case MissionType::planetary_orbit:
      return "planetary_orbit";
    case MissionType::lagrange:
      return "lagrange";
    case MissionType::flyby:
      return "flyby";
    case MissionType::heliocentric:
      return "heliocentric";
    case MissionType::kuiper_belt:
      return "kuiper_belt";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. Without a default
  // label, compilers can warn when a new enumerator has no case.
  return "";
}

std::string_view json_text(MissionStatus value) {
  switch (value) {
    case MissionStatus::pre_launch:
      return "pre_launch";
    case MissionStatus::active:
      return "active";
    case MissionStatus::cruise:
      return "cruise";
    case MissionStatus::orbit:
      return "orbit";
    case MissionStatus::extended:
      return "extended";
    case MissionStatus::completed:
      return "completed";
    case MissionStatus::lost:
      return "lost";
  }
  return "";
}

std::string_view json_text(ReferenceFrame value) {
  switch (value) {
    case ReferenceFrame::sun_centered:
      return "sun_centered";
    case ReferenceFrame::earth_centered:
      return "earth_centered";
    case ReferenceFrame::planet_centered:
      return "planet_centered";
  }
  return "";
}

std::string_view json_text(MilestoneStatus value) {
  switch (value) {
    case MilestoneStatus::completed:
      return "completed";
    case MilestoneStatus::upcoming:
      return "upcoming";
    case MilestoneStatus::in_progress:
      return "in_progress";
  }
  return "";
}

}  // namespace zenvara_core::models
