#include "orbelin/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "orbelin/commands.hpp"
#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "shell/app.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {

void run(RunOptions options) {
  // The runtime lives until the process ends: nothing it runs is stopped one
  // by one or awaited at exit.
  auto* runtime = new zenvara_core::runtime::Runtime();
  auto config = orbelin_config();
  config.rendering = options.rendering;
  NotificationSettings notifications;
  notifications.enabled = options.notifications;
  shell::App app(std::move(config), setup_hook(runtime->executor(), std::move(options.service), notifications),
                 command_handler(runtime->executor()));
  auto outcome = app.run();
  if (!outcome) {
    std::fprintf(stderr, "error while running Orbelin: %s\n", outcome.error().text.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  std::fflush(stdout);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace zenvara_app
