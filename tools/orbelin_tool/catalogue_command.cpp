// orbelin-tool catalogue [FILE]: checks a mission catalogue with the same
// reader the app uses for MISSIONS_CONFIG_PATH, and prints it in the form the
// app writes (the built-in catalogue without FILE). Standard output holds only
// the JSON, so a checked file can be piped or saved as it is.

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "command.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/missions_config/text_file.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace orbelin_tool {
namespace {

constexpr std::string_view kUsage = "catalogue [FILE]";

int run(std::span<const std::string_view> args, const zenvara_core::service::ServiceSettings&) {
  if (args.size() > 1 || (args.size() == 1 && args[0].starts_with("-"))) {
    fmt::print(stderr, "Usage: orbelin-tool {}\n", kUsage);
    return 2;
  }
  std::string text;
  if (args.empty()) {
    text = zenvara_core::missions_config::bundled_missions_json();
  } else {
    const std::string path(args[0]);
    // The same bound and file checks as the app's MISSIONS_CONFIG_PATH.
    auto content = read_file(path, zenvara_core::missions_config::kMaxCatalogueBytes);
    if (!content) {
      fmt::print(stderr, "orbelin-tool catalogue: cannot read {}: {}\n", printable_error(path), content.error());
      return 1;
    }
    text = std::move(*content);
  }
  const auto missions = zenvara_core::models::read_catalogue(text);
  if (!missions) {
    fmt::print(stderr, "{}\n", printable_error(missions.error().text));
    return 1;
  }
  fmt::print("{}\n", zenvara_core::models::write_catalogue(*missions, 2));
  return 0;
}

const Registration registration{Command{
    .name = "catalogue",
    .usage = std::string(kUsage),
    .summary =
        "Check a mission catalogue (default: the built-in one) and print it as the app writes it",
    .run = run,
}};

}  // namespace
}  // namespace orbelin_tool
