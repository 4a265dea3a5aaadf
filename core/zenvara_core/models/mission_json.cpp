/*
 * Maps the catalogue records to and from JSON through one rule table per record type. Reading
 * hands the text to a json::StrictReader, which fills a record, or a list of missions, by the
 * table and returns either the value or an error. Writing passes the same tables to
 * json::write_record, so the key names and their order cannot differ between the two directions.
 * The mission table refers to the crew and milestone tables, which is how nested lists are handled
 * by the same rules.
 */
#include "zenvara_core/models/mission_json.hpp"

#include "zenvara_core/json/record_fields.hpp"
#include "zenvara_core/json/strict_reader.hpp"

namespace zenvara_core::models {
namespace {

using json::boolean_field;
using json::enumeration_field;
using json::instant_field;
using json::int32_field;
using json::list_field;
using json::optional_instant_field;
using json::optional_int32_field;
using json::optional_number_field;
using json::optional_text_field;
using json::text_field;

// One table a record: the order of keys on output and the order in which a
// missing field is reported.

constexpr json::RecordRules<CrewMember, 6> kCrewRules{"CrewMember", {{
    text_field<&CrewMember::name, kMaxNameBytes>("name"),
    text_field<&CrewMember::role, kMaxNameBytes>("role"),
    text_field<&CrewMember::agency, kMaxNameBytes>("agency"),
    text_field<&CrewMember::nationality, kMaxNameBytes>("nationality"),
    text_field<&CrewMember::bio, kMaxTextBytes>("bio"),
    optional_text_field<&CrewMember::image_url, kMaxUrlBytes>("image_url"),
}}};

// The optional fields may be null or absent. The others must be present even where the struct has
// a default: a milestone without "notify" is refused, not read as false.
constexpr json::RecordRules<Milestone, 7> kMilestoneRules{"Milestone", {{
    text_field<&Milestone::name, kMaxNameBytes>("name"),
    text_field<&Milestone::description, kMaxTextBytes>("description"),
    optional_number_field<&Milestone::met_seconds>("met_seconds"),
    optional_instant_field<&Milestone::date>("date"),
    enumeration_field<&Milestone::status, kMilestoneStatusTexts>("status"),
    boolean_field<&Milestone::notify>("notify"),
    // Written only when it holds a value, and last.
    optional_int32_field<&Milestone::horizons_approach_naif>("horizons_approach_naif"),
}}};

// Must come after the two tables above, because list_field takes them as template arguments along
// with the bound on the list. When several fields are missing, the first in this order is the one
// reported. A new field needs its entry here and a higher count in the type.
constexpr json::RecordRules<Mission, 19> kMissionRules{"Mission", {{
    text_field<&Mission::id, kMaxIdBytes>("id"),
    text_field<&Mission::name, kMaxNameBytes>("name"),
    text_field<&Mission::agency, kMaxNameBytes>("agency"),
    text_field<&Mission::spacecraft, kMaxNameBytes>("spacecraft"),
    int32_field<&Mission::naif_id>("naif_id"),
    text_field<&Mission::dsn_target_name, kMaxNameBytes>("dsn_target_name"),
    enumeration_field<&Mission::status, kMissionStatusTexts>("status"),
    enumeration_field<&Mission::mission_type, kMissionTypeTexts>("mission_type"),
    instant_field<&Mission::launch_date>("launch_date"),
    text_field<&Mission::launch_vehicle, kMaxNameBytes>("launch_vehicle"),
    text_field<&Mission::launch_site, kMaxNameBytes>("launch_site"),
    text_field<&Mission::destination, kMaxNameBytes>("destination"),
    optional_instant_field<&Mission::end_date>("end_date"),
    text_field<&Mission::description, kMaxTextBytes>("description"),
    optional_text_field<&Mission::image_url, kMaxUrlBytes>("image_url"),
    optional_text_field<&Mission::info_url, kMaxUrlBytes>("info_url"),
    enumeration_field<&Mission::reference_frame, kReferenceFrameTexts>("reference_frame"),
    list_field<&Mission::crew, kCrewRules, kMaxCrewPerMission>("crew"),
    list_field<&Mission::milestones, kMilestoneRules, kMaxMilestonesPerMission>("milestones"),
}}};

// Shared by the three single-record readers. The reader lives only for this call, and the record
// handed back owns its texts, so the caller may drop `text` afterwards.
template <typename Record, std::size_t N>
std::expected<Record, CatalogueError> read_one(std::string_view text, const json::RecordRules<Record, N>& rules) {
  json::StrictReader reader(text);
  return reader.read<Record>(
      [&](json::StrictReader& r, json::Value& root, Record& out) { return r.record(root, rules, out); });
}

}  // namespace

std::expected<std::vector<Mission>, CatalogueError> read_catalogue(std::string_view text) {
  json::StrictReader reader(text);
  return reader.read<std::vector<Mission>>([](json::StrictReader& r, json::Value& root, std::vector<Mission>& out) {
    // The outermost list has no rule table around it, so its bound is passed here directly. An
    // empty array gives an empty vector; the 1,001st object makes the whole read fail.
    return r.list(root, kMissionRules, kMaxMissions, out);
  });
}

std::expected<Mission, CatalogueError> read_mission(std::string_view text) { return read_one(text, kMissionRules); }

std::expected<Milestone, CatalogueError> read_milestone(std::string_view text) {
  return read_one(text, kMilestoneRules);
}

std::expected<CrewMember, CatalogueError> read_crew_member(std::string_view text) {
  return read_one(text, kCrewRules);
}

// The three writers add one object to the caller's json::Writer, and the caller takes the result
// from there, so they can also serve inside a larger document.
void write_crew_member(json::Writer& writer, const CrewMember& member) {
  json::write_record(writer, kCrewRules, member);
}

void write_milestone(json::Writer& writer, const Milestone& milestone) {
  json::write_record(writer, kMilestoneRules, milestone);
}

void write_mission(json::Writer& writer, const Mission& mission) { json::write_record(writer, kMissionRules, mission); }

// write_mission is handed over as the element writer, so a mission has the same keys and values
// here as when it is written alone.
std::string write_catalogue(std::span<const Mission> missions, int indent) {
  return json::array_text(missions, indent, write_mission);
}

}  // namespace zenvara_core::models
