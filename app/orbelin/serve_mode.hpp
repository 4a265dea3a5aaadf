#pragma once
// `orbelin --serve`: the host without a window. The same data service and
// loops as the desktop app, and the page with its data served over HTTP and
// a WebSocket to any browser.

#include "serve/listen_address.hpp"

namespace zenvara_app {

/// Runs the service and the web server on `address` until SIGINT or SIGTERM,
/// then closes the server and ends the process with status 0. Needs no
/// display. Does not return; a port that cannot be bound ends the process
/// with status 1.
[[noreturn]] void run_server(const serve::ListenAddress& address);

}  // namespace zenvara_app
