/*
 * Turns catalogue text into mission records by passing it unchanged to the models reader.
 */
#include "zenvara_core/missions_config/bundled_missions.hpp"

namespace zenvara_core::missions_config {

std::expected<std::vector<models::Mission>, models::CatalogueError> read_bundled_missions(std::string_view json) {
  return models::read_catalogue(json);
}

}  // namespace zenvara_core::missions_config
