/*
 * Starts orbelin-tool and picks the subcommand to run. The subcommands add themselves to a shared
 * list while static objects are built, so main finds the list already filled and only looks up its
 * first argument there. Help and version requests are answered before the logger is installed or
 * the service settings are read. For a known command, main installs the logger, reads the
 * settings, and returns the command's own result as the exit code.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/text_file.hpp"

namespace orbelin_tool {
namespace {

// The list is a function-local static because Registration objects in other source files use it
// during their own initialisation, whose order across files is not fixed. The first call builds
// it, whichever file makes that call.
std::vector<Command>& commands() {
  static std::vector<Command> all;
  return all;
}

// The one description of the command line: --help prints it and the man
// page orbelin-tool(1) is generated from it (help2man).
void print_usage(std::FILE* out) {
  fmt::print(out,
             "Usage: orbelin-tool COMMAND [ARGS...]\n"
             "Read catalogues, Horizons answers and DSN feed documents as Orbelin does.\n"
             "\n"
             "Each command prints what Orbelin makes of its input to standard output as\n"
             "JSON, or the reader's error to standard error.\n"
             "\n"
             "Commands:\n");
  // Sorting works on a copy: the list arrives in registration order, which may differ between
  // builds, while help and the man page need a stable one.
  auto sorted = commands();
  std::ranges::sort(sorted, {}, &Command::name);
  for (const auto& command : sorted) fmt::print(out, "  {:<44} {}\n", command.usage, command.summary);
  fmt::print(out,
             "\n"
             "Options:\n"
             "  -h, --help     print this help and exit\n"
             "  -V, --version  print the version and exit\n"
             "\n"
             "Environment:\n"
             "  MISSIONS_CONFIG_PATH   refresh: read the catalogue from this file\n"
             "  MISSIONS_CONFIG_URL    refresh: fetch the catalogue from this URL (empty: built-in)\n"
             "  ORBELIN_HORIZONS_URL   refresh: Horizons API endpoint (mirror or offline stand-in)\n"
             "  SPDLOG_LEVEL           filter of the log on standard error, e.g. \"warn\"\n"
             "  NO_COLOR               when set and non-empty, no colour in the log\n"
             "\n"
             "Examples:\n"
             "  $ orbelin-tool catalogue my-missions.json > checked.json\n"
             "  $ orbelin-tool horizons answer.json --id artemis-2 --center 500@399\n"
             "  $ orbelin-tool dsn dsn.xml > snapshot.json\n"
             "  $ orbelin-tool refresh\n");
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::string& path, std::uint64_t max_bytes) {
  return zenvara_core::missions_config::read_bounded_file(path, max_bytes);
}

std::string printable_error(std::string_view text) { return zenvara_core::log::printable(text); }

Registration::Registration(Command command) { commands().push_back(std::move(command)); }

}  // namespace orbelin_tool

int main(int argc, char** argv) {
  using namespace orbelin_tool;
  // The argc test must come first, since it guards every read of argv[1]. Requested help goes to
  // standard output with 0; a missing command gets the same text on standard error with 2.
  if (argc < 2 || std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") {
    print_usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V") {
    fmt::print("orbelin-tool {}\n", zenvara_core::service::version());
    return 0;
  }
  const std::string_view name = argv[1];
  const auto& all = commands();
  const auto found = std::ranges::find(all, name, &Command::name);
  if (found == all.end()) {
    fmt::print(stderr, "orbelin-tool: unknown command '{}'\n\n", name);
    print_usage(stderr);
    return 2;
  }
  // Standard output is kept for the command's own output.
  // The environment is read here, once; the logger and the commands get what it chose.
  const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
  namespace log = zenvara_core::log;
  if (!log::try_install(log::Settings::from_environment(environment), log::Stream::standard_error)) {
    std::fputs("Unable to install global subscriber\n", stderr);
    return 1;
  }
  const auto settings = zenvara_core::service::ServiceSettings::from_environment(environment);
  // The command sees neither the program name nor its own: "dsn dsn.xml" gives it one argument,
  // "dsn.xml". The views point into argv, which outlives the call.
  std::vector<std::string_view> args(argv + 2, argv + argc);
  return found->run(args, settings);
}
