#include "zenvara_core/missions_config/bundled_missions.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::missions_config {

std::vector<models::Mission> read_bundled_missions(std::string_view json) {
  auto missions = models::read_catalogue(json);
  if (!missions) {
    // The text is fixed at build time: a build whose catalogue does not read
    // must fail at start rather than run without its missions.
    const std::string message =
        fmt::format("bundled missions.json should be valid: {}", missions.error().text);
    log::error("zenvara_core::missions_config", "{}", message);
    fmt::print(stderr, "{}\n", message);
    // No static destructors: pools started before this point would be joined.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  return std::move(*missions);
}

}  // namespace zenvara_core::missions_config
