#pragma once
// The host's library entry.

#include "shell/rendering.hpp"

namespace zenvara_app {

/// Runs Orbelin: installs its own logger unless one is installed already,
/// starts the async runtime and the shell with the setup hook and the command
/// handler, and ends the process when the window closes. Does not return.
/// `rendering` is what the user asked for (main reads ORBELIN_RENDERING).
[[noreturn]] void run(shell::RenderingRequest rendering = shell::RenderingRequest::automatic);

}  // namespace zenvara_app
