#pragma once
// The setup hook: joins the data service, its loops, the event forwarders and
// the commands once the shell has started.

#include <asio/any_io_executor.hpp>

#include "orbelin/milestone_notifier.hpp"
#include "shell/app.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app {

/// Creates the data service with `settings`, starts the loops through a start
/// task, subscribes and starts both forwarders, and registers the service
/// under "service"; unless turned off, starts the milestone notifications.
/// Always succeeds; the service's own start-up faults stop the process.
shell::SetupHook setup_hook(asio::any_io_executor executor, zenvara_core::service::ServiceSettings settings = {},
                            NotificationSettings notifications = {});

}  // namespace zenvara_app
