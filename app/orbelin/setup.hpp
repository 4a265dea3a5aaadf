#pragma once
// The setup hook: joins the data service, its loops, the event forwarders and
// the commands once the shell has started.

#include <memory>

#include <asio/any_io_executor.hpp>

#include "orbelin/milestone_notifier.hpp"
#include "shell/app.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app {

/// The data service with `settings`. A start-up fault of the service, which a
/// correct build on a working system never meets, stops the program here with
/// its text on standard error and status 1: the service is made while the
/// shell or the server starts, long after `main` has handed over.
std::shared_ptr<zenvara_core::service::DataService> create_service_or_exit(
    zenvara_core::service::ServiceSettings settings);

/// Creates the data service with `settings`, starts the loops through a start
/// task, subscribes and starts both forwarders, and registers the service
/// under "service"; unless turned off, starts the milestone notifications.
/// Always succeeds; the service's own start-up faults stop the process.
shell::SetupHook setup_hook(asio::any_io_executor executor, zenvara_core::service::ServiceSettings settings = {},
                            NotificationSettings notifications = {});

}  // namespace zenvara_app
