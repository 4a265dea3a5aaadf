#pragma once
// The catalogue built into the executable: missions.json as shipped.

#include <string_view>
#include <vector>

#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::missions_config {

/// The text of the built-in catalogue (UTF-8 JSON, indented by two spaces).
std::string_view bundled_missions_json();

/// Reads `json` as the built-in catalogue. A correct build never fails here;
/// when the text does not read, the process stops with
/// "bundled missions.json should be valid: " and the reader's error.
std::vector<models::Mission> read_bundled_missions(std::string_view json = bundled_missions_json());

}  // namespace zenvara_core::missions_config
