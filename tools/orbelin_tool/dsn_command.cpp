// orbelin-tool dsn FILE: reads a saved DSN Now feed document the way the
// client reads a live body (size limit, invalid UTF-8 replaced) and prints
// the snapshot as JSON.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "command.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"

namespace orbelin_tool {
namespace {

constexpr std::string_view kUsage = "dsn FILE";

int run(std::span<const std::string_view> args, const zenvara_core::service::ServiceSettings&) {
  if (args.size() != 1 || args[0].starts_with("-")) {
    fmt::print(stderr, "Usage: orbelin-tool {}\n", kUsage);
    return 2;
  }
  const std::string path(args[0]);
  // One byte past the limit is enough for the client's own size message.
  auto content = read_file(path, zenvara_core::dsn::kSizeLimitBytes + 1);
  if (!content) {
    fmt::print(stderr, "orbelin-tool dsn: cannot read {}: {}\n", printable_error(path), content.error());
    return 1;
  }
  const auto status = zenvara_core::dsn::parse_dsn_body(*content);
  if (!status) {
    fmt::print(stderr, "{}\n", printable_error(status.error().display()));
    return 1;
  }
  fmt::print("{}\n", zenvara_core::models::to_json(*status, 2));
  return 0;
}

const Registration registration{Command{
    .name = "dsn",
    .usage = std::string(kUsage),
    .summary = "Read a saved DSN Now feed document and print its snapshot as JSON",
    .run = run,
}};

}  // namespace
}  // namespace orbelin_tool
