#pragma once
// The page's commands. Each runs as its own task on the async runtime and
// answers through the shell's responder; the handler itself never waits.

#include <memory>

#include <asio/any_io_executor.hpp>

#include "shell/command.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app {

/// Key of the data service in the application state.
inline constexpr const char* kServiceStateKey = "service";

/// Starts the command named in `request` on `executor` and returns true, or
/// returns false for a name that is not one of ours. Argument errors are
/// answered at once with the shell's texts and the command does not run.
bool dispatch_command(const std::shared_ptr<zenvara_core::service::DataService>& service,
                      const asio::any_io_executor& executor, const shell::CommandRequest& request,
                      shell::Responder respond);

/// The shell's command handler: finds the service registered under "service"
/// and dispatches to it.
shell::CommandHandler command_handler(asio::any_io_executor executor);

}  // namespace zenvara_app
