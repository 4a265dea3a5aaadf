// Installs the process logger with the app's default filter, then writes one
// record per level from our own targets and from a library's target. With
// "twice" it installs a second time, which must stop the process.
#include <string_view>

#include "zenvara_core/log/log.hpp"

int main(int argc, char** argv) {
  using namespace zenvara_core::log;
  install_or_exit(kDefaultFilter);
  if (argc > 1 && std::string_view(argv[1]) == "twice") install_or_exit(kDefaultFilter);
  debug("zenvara_core::service", "DSN update: {} stations, {} total dishes", 3, 11);
  info("zenvara_core::service", "Loaded {} bundled missions", 13);
  warn("zenvara_app", "own warning");
  error("zenvara_core::horizons", "own error");
  debug("GLib-GIO", "library debug");
  info("WebKit", "library info");
  trace("zenvara_core::service", "own trace");
  return 0;
}
