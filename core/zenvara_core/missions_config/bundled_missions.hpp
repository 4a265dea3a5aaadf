#pragma once
// The catalogue built into the executable: missions.json as shipped.

#include <expected>
#include <string_view>
#include <vector>

#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::missions_config {

/// The text of the built-in catalogue (UTF-8 JSON, indented by two spaces).
std::string_view bundled_missions_json();

/// Reads `json` as the built-in catalogue. A correct build never fails here;
/// the caller stops the program with "bundled missions.json should be valid: "
/// and the reader's error.
std::expected<std::vector<models::Mission>, models::CatalogueError> read_bundled_missions(
    std::string_view json = bundled_missions_json());

}  // namespace zenvara_core::missions_config
