/*
 * Makes the data service, or ends the process when that fails, and builds the hook that wires the
 * service to the shell. When the hook runs, it spawns the start task and the forwarders on the
 * given executor, taking each forwarder's subscription itself before the coroutine is spawned. The
 * start task, the notifications and the app state all get the same shared service.
 */
#include "orbelin/setup.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "orbelin/commands.hpp"
#include "orbelin/forwarders.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/refresh_loops.hpp"

namespace zenvara_app {
namespace {

using zenvara_core::service::DataService;

// Takes the service by value, so the coroutine's frame holds a reference until the loops have been
// started.
asio::awaitable<void> start_task(asio::any_io_executor executor, std::shared_ptr<DataService> service) {
  zenvara_core::service::start_background_tasks(executor, service);
  co_return;
}

}  // namespace

std::shared_ptr<DataService> create_service_or_exit(zenvara_core::service::ServiceSettings settings) {
  auto service = DataService::create(std::move(settings));
  if (service) return std::move(*service);
  std::fprintf(stderr, "%s\n", service.error().display().c_str());
  // No static destructors: pools started before this point would be joined.
  std::fflush(nullptr);
  // _Exit need not flush stdio buffers, so the fflush has to come first.
  std::_Exit(EXIT_FAILURE);
}

shell::SetupHook setup_hook(asio::any_io_executor executor, zenvara_core::service::ServiceSettings settings,
                            NotificationSettings notifications) {
  // Captures copies, since the hook runs after setup_hook has returned; each call copies the
  // settings once more for its own service.
  return [executor, settings, notifications](shell::AppHandle app) -> std::expected<void, std::string> {
    auto service = create_service_or_exit(settings);
    zenvara_core::runtime::spawn(executor, "start", start_task(executor, service));
    // Subscribe here, not in the start task: the first poll may finish before
    // this hook returns, and its snapshot must reach the page's listeners.
    zenvara_core::runtime::spawn(executor, "dsn:update forwarder", forward_dsn_updates(app, service->subscribe_dsn()));
    zenvara_core::runtime::spawn(executor, "missions:updated forwarder",
                                 forward_missions_updates(app, service->subscribe_missions()));
    zenvara_core::runtime::spawn(executor, "trajectories:updated forwarder",
                                 forward_trajectory_updates(app, service->subscribe_trajectories()));
    zenvara_core::runtime::spawn(executor, "status:updated forwarder",
                                 forward_status_updates(app, service->subscribe_status()));
    if (notifications.enabled) start_milestone_notifications(app, service, executor, notifications);
    app.state().manage(kServiceStateKey, service);
    return {};
  };
}

}  // namespace zenvara_app
