#include "orbelin/run.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "orbelin/commands.hpp"
#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "shell/app.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

// The window's host work is light and mostly waits: one Horizons request at
// a time, a DSN poll every 15 s, and the page's commands, each a copy under
// a lock. Two workers keep a slow command from queueing the next; one per
// core only adds stacks and malloc arenas (about 1 MiB resident each).
constexpr std::size_t kWindowWorkerThreads = 2;

}  // namespace

void run(RunOptions options) {
  // The runtime lives until the process ends: nothing it runs is stopped one
  // by one or awaited at exit.
  auto* runtime = new zenvara_core::runtime::Runtime(kWindowWorkerThreads);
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
