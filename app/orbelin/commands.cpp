/*
 * Answers the page's commands from the data service. The handler looks the service up in the
 * application state on each call and passes it to the dispatcher, which matches the command name,
 * reads a text argument where one is needed and spawns a coroutine. That coroutine holds its own
 * service pointer and responder, so it can finish after the dispatcher has returned. Results leave
 * as JSON text and failures as an error string through the same responder, and each path that
 * claims a command answers it once.
 */
#include "orbelin/commands.hpp"

#include <fmt/format.h>

#include "shell/command_args.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

using zenvara_core::service::DataService;
using ServicePtr = std::shared_ptr<DataService>;

std::string mission_json(const zenvara_core::models::Mission& mission) {
  zenvara_core::json::Writer writer;
  zenvara_core::models::write_mission(writer, mission);
  return writer.take();
}

// Nothing is awaited here; the co_return is what makes this a coroutine, so that it can be spawned
// like the commands that do wait.
asio::awaitable<void> get_missions(ServicePtr service, shell::Responder respond) {
  respond(zenvara_core::models::write_catalogue(service->missions()));
  co_return;
}

asio::awaitable<void> get_mission(ServicePtr service, std::string id, shell::Responder respond) {
  if (auto mission = service->mission(id)) {
    respond(mission_json(*mission));
  } else {
    // The id is quoted as received, so an empty one gives "Mission  not found" with two spaces.
    respond(std::unexpected(fmt::format("Mission {} not found", id)));
  }
  co_return;
}

asio::awaitable<void> get_trajectory(ServicePtr service, std::string key, shell::Responder respond) {
  // A key that names no series is not an error here: the samples come back empty and the page gets
  // "[]".
  const auto samples = co_await service->trajectory(std::move(key));
  respond(zenvara_core::horizons::to_json(samples));
}

asio::awaitable<void> get_dsn_status(ServicePtr service, shell::Responder respond) {
  const auto status = co_await service->dsn_status();
  respond(zenvara_core::models::to_json(status));
}

asio::awaitable<void> get_status(ServicePtr service, shell::Responder respond) {
  // The clock is read as the answer is written, so the record is dated by this call and not by the
  // last refresh.
  respond(zenvara_core::service::to_json(service->status(), zenvara_core::time::now()));
  co_return;
}

// The text argument `key` of the call, or the argument error already answered.
std::optional<std::string> text_argument(const shell::CommandRequest& request, std::string_view key,
                                         const shell::Responder& respond) {
  // Both failures below answer the call themselves, so a caller that gets nullopt must not respond
  // again.
  auto args = shell::CommandArgs::parse(request.command, request.args_json);
  if (!args) {
    respond(std::unexpected(args.error()));
    return std::nullopt;
  }
  auto value = args->string(key);
  if (!value) {
    respond(std::unexpected(value.error()));
    return std::nullopt;
  }
  return std::move(*value);
}

}  // namespace

bool dispatch_command(const ServicePtr& service, const asio::any_io_executor& executor,
                      const shell::CommandRequest& request, shell::Responder respond) {
  using zenvara_core::runtime::spawn;
  const std::string& name = request.command;
  if (name == "get_missions") {
    spawn(executor, name, get_missions(service, std::move(respond)));
  } else if (name == "get_mission") {
    // An argument error still falls through to the final true: it has been answered, and false
    // would tell the shell that the name is unknown.
    if (auto id = text_argument(request, "id", respond)) spawn(executor, name, get_mission(service, *id, respond));
  } else if (name == "get_trajectory") {
    if (auto key = text_argument(request, "missionId", respond)) {
      spawn(executor, name, get_trajectory(service, *key, respond));
    }
  } else if (name == "get_dsn_status") {
    spawn(executor, name, get_dsn_status(service, std::move(respond)));
  } else if (name == "get_status") {
    spawn(executor, name, get_status(service, std::move(respond)));
  } else {
    // The responder has been neither used nor moved from at this point, so the call is still open
    // for the shell to answer.
    return false;
  }
  return true;
}

shell::CommandHandler command_handler(asio::any_io_executor executor) {
  return [executor](shell::AppHandle app, const shell::CommandRequest& request, shell::Responder respond) {
    auto service = app.state().get<DataService>(kServiceStateKey);
    if (!service) {
      // The setup hook registers the service before the page can call; a
      // missing one is a bug worth a clear answer rather than a hang.
      respond(std::unexpected(std::string("the data service is not available")));
      // True because the call has been answered, whatever its name; the name is not looked at
      // without a service.
      return true;
    }
    return dispatch_command(service, executor, request, std::move(respond));
  };
}

}  // namespace zenvara_app
