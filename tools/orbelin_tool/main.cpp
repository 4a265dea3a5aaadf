#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/text_file.hpp"

namespace orbelin_tool {
namespace {

std::vector<Command>& commands() {
  static std::vector<Command> all;
  return all;
}

void print_usage(std::FILE* out) {
  fmt::print(out, "Usage: orbelin-tool COMMAND [ARGS...]\n\nCommands:\n");
  auto sorted = commands();
  std::ranges::sort(sorted, {}, &Command::name);
  for (const auto& command : sorted) fmt::print(out, "  {:<44} {}\n", command.usage, command.summary);
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::string& path, std::uint64_t max_bytes) {
  return zenvara_core::missions_config::read_bounded_file(path, max_bytes);
}

std::string printable_error(std::string_view text) { return zenvara_core::log::printable(text); }

Registration::Registration(Command command) { commands().push_back(std::move(command)); }

void install_logger() {
  using namespace zenvara_core::log;
  install_or_exit(kDefaultFilter, Stream::standard_error);
}

}  // namespace orbelin_tool

int main(int argc, char** argv) {
  using namespace orbelin_tool;
  if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") {
    print_usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string_view name = argv[1];
  const auto& all = commands();
  const auto found = std::ranges::find(all, name, &Command::name);
  if (found == all.end()) {
    fmt::print(stderr, "orbelin-tool: unknown command '{}'\n\n", name);
    print_usage(stderr);
    return 2;
  }
  std::vector<std::string_view> args(argv + 2, argv + argc);
  return found->run(args);
}
