// Installs the process logger with the app's default filter, then writes one
// record per level from our own targets and from a library's target. With
// "twice" it installs a second time, which must stop the process; with
// "hostile" it then writes a record whose message holds terminal controls
// and runs to 5 MiB, as text from the network can.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zenvara_core/log/log.hpp"

namespace {

// As the app's entry does it: a logger that cannot be installed stops the process.
bool install() {
  using namespace zenvara_core::log;
  if (try_install(Settings::from_environment([](const char* name) -> const char* { return std::getenv(name); }))) {
    return true;
  }
  std::fputs("Unable to install global subscriber\n", stderr);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zenvara_core::log;
  if (!install()) return 1;
  if (argc > 1 && std::string_view(argv[1]) == "twice" && !install()) return 1;
  debug("zenvara_core::service", "DSN update: {} stations, {} total dishes", 3, 11);
  info("zenvara_core::service", "Loaded {} bundled missions", 13);
  warn("zenvara_app", "own warning");
  error("zenvara_core::horizons", "own error");
  debug("GLib-GIO", "library debug");
  info("WebKit", "library info");
  trace("zenvara_core::service", "own trace");
  if (argc > 1 && std::string_view(argv[1]) == "hostile") {
    error("zenvara_core::missions_config", "Missions config: parse error in {}: {}",
          "\x1b]0;owned\x07\x1b[2K\xc2\x9b" "31m\x7f\u202e", std::string(5 * 1024 * 1024, 'x'));
  }
  return 0;
}
