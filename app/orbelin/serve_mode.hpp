#pragma once
// `orbelin --serve`: the host without a window. The same data service and
// loops as the desktop app, and the page with its data served over HTTP and
// a WebSocket to any browser.

#include <optional>

#include "serve/listen_address.hpp"
#include "serve/publisher.hpp"
#include "serve/request_rules.hpp"
#include "zenvara_core/service/settings.hpp"

namespace zenvara_app {

/// Runs the service, made with `settings`, and the web server on `address`
/// until SIGINT or SIGTERM, then closes the server and ends the process with
/// status 0. Uses the logger that the caller installed; needs no display. Does
/// not return; a port that cannot be bound ends the process with status 1.
/// With `publish`, every DSN snapshot and event is also POSTed there.
[[noreturn]] void run_server(const serve::ListenAddress& address, std::optional<serve::PublicOrigin> public_origin,
                             zenvara_core::service::ServiceSettings settings,
                             std::optional<serve::PublishTarget> publish = std::nullopt);

}  // namespace zenvara_app
