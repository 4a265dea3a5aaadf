#pragma once
// The one JSON form of the catalogue records. Reading is strict: every error
// rejects the whole document and says where reading stopped. Writing puts
// every key in record order and writes empty optionals as null.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zenvara_core/json/read_error.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::models {

/// Bounds of what the reader accepts, each far above any real catalogue (the
/// built-in one has 13 missions of at most 11 milestones and 4 crew, and no
/// text longer than 400 bytes). A document beyond one is refused whole, with
/// an error that names the field and the bound.
inline constexpr std::size_t kMaxMissions = 1'000;
inline constexpr std::size_t kMaxMilestonesPerMission = 500;
inline constexpr std::size_t kMaxCrewPerMission = 100;
/// A mission's `id`: it keys series, approach times and log lines.
inline constexpr std::size_t kMaxIdBytes = 128;
/// Names, agencies, places, vehicles, roles, nationalities, target names.
inline constexpr std::size_t kMaxNameBytes = 512;
/// Descriptions and biographies.
inline constexpr std::size_t kMaxTextBytes = 16 * 1024;
/// `image_url`, `info_url`.
inline constexpr std::size_t kMaxUrlBytes = 2'048;

/// Why a catalogue or record was rejected: the text names the problem and
/// the field or value concerned and ends in " at line L column C".
using CatalogueError = json::ReadError;

/// Reads a catalogue: a JSON array of mission objects and nothing after it
/// but white space. Unknown keys are skipped; a repeated key, a missing
/// required field, a value of the wrong type or an unknown enumeration text
/// is an error.
std::expected<std::vector<Mission>, CatalogueError> read_catalogue(std::string_view json);

/// Reads one record object by the same rules as inside a catalogue.
std::expected<Mission, CatalogueError> read_mission(std::string_view json);
std::expected<Milestone, CatalogueError> read_milestone(std::string_view json);
std::expected<CrewMember, CatalogueError> read_crew_member(std::string_view json);

/// Writes a record as one JSON object: all keys in record order, null for
/// empty optionals; a milestone's `horizons_approach_naif` comes last and only
/// when it holds a value.
void write_mission(json::Writer& writer, const Mission& mission);
void write_milestone(json::Writer& writer, const Milestone& milestone);
void write_crew_member(json::Writer& writer, const CrewMember& member);

/// A JSON array of the missions in list order; `indent` 0 writes compact
/// text, 2 the layout of the built-in catalogue (without a final newline).
std::string write_catalogue(std::span<const Mission> missions, int indent = 0);

}  // namespace zenvara_core::models
