#pragma once
// The host's library entry.

#include "shell/rendering.hpp"
#include "zenvara_core/service/settings.hpp"

namespace zenvara_app {

/// What the command line can change.
struct RunOptions {
  /// Desktop notifications for milestones marked `notify`.
  bool notifications = true;
  /// What the user asked of rendering (main reads ORBELIN_RENDERING).
  shell::RenderingRequest rendering = shell::RenderingRequest::automatic;
  /// What the environment chose for the data service (main reads it).
  zenvara_core::service::ServiceSettings service;
};

/// Runs Orbelin with the logger that the caller installed: starts the async
/// runtime and the shell with the setup hook and the command handler, and ends
/// the process when the window closes. Does not return.
[[noreturn]] void run(RunOptions options = {});

}  // namespace zenvara_app
