// orbelin-tool horizons FILE --id ID --center CODE: reads a saved Horizons
// answer (the API's JSON envelope or a bare result text) the way the client
// reads a live one and prints the samples as JSON.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "command.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace orbelin_tool {
namespace {

using namespace zenvara_core::horizons;

constexpr std::string_view kUsage = "horizons FILE --id ID --center CODE";

struct Arguments {
  std::string file;
  std::string series_key;
  std::string center;
};

std::optional<Arguments> parse_arguments(std::span<const std::string_view> args) {
  std::optional<std::string> file, id, center;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::optional<std::string>* option = arg == "--id" ? &id : arg == "--center" ? &center : nullptr;
    if (option != nullptr) {
      if (i + 1 >= args.size()) return std::nullopt;
      *option = std::string(args[++i]);
    } else if (arg.starts_with("--id=")) {
      id = std::string(arg.substr(5));
    } else if (arg.starts_with("--center=")) {
      center = std::string(arg.substr(9));
    } else if (arg.starts_with("-") || file) {
      return std::nullopt;
    } else {
      file = std::string(arg);
    }
  }
  if (!file || !id || !center) return std::nullopt;
  return Arguments{*file, *id, *center};
}

// The same steps as the client after the body has arrived.
std::expected<std::vector<TrajectoryPoint>, HorizonsError> read_answer(const std::string& content,
                                                                       const Arguments& args) {
  if (content.size() > kMaxResponseBytes) {
    return std::unexpected(HorizonsError::parse("Horizons response exceeds size limit"));
  }
  if (!zenvara_core::text::trim_start(content).starts_with('{')) return trajectory_from_result(content, args.series_key, args.center);
  const auto result = result_from_response(content);
  if (!result) return std::unexpected(result.error());
  return trajectory_from_result(*result, args.series_key, args.center);
}

int run(std::span<const std::string_view> raw_args, const zenvara_core::service::ServiceSettings&) {
  const auto args = parse_arguments(raw_args);
  if (!args) {
    fmt::print(stderr, "Usage: orbelin-tool {}\n", kUsage);
    return 2;
  }
  // One byte past the limit is enough for the client's own size message.
  const auto content = read_file(args->file, kMaxResponseBytes + 1);
  if (!content) {
    fmt::print(stderr, "orbelin-tool horizons: cannot read {}: {}\n", printable_error(args->file), content.error());
    return 1;
  }
  const auto points = read_answer(*content, *args);
  if (!points) {
    fmt::print(stderr, "{}\n", printable_error(points.error().display()));
    return 1;
  }
  fmt::print("{}\n", to_json(*points, 2));
  return 0;
}

const Registration registration{Command{
    .name = "horizons",
    .usage = std::string(kUsage),
    .summary = "Read a saved Horizons answer (JSON envelope or result text) and print its samples as JSON",
    .run = run,
}};

}  // namespace
}  // namespace orbelin_tool
