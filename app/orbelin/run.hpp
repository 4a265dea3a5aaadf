#pragma once
// The host's library entry.

namespace zenvara_app {

/// What the command line can change.
struct RunOptions {
  /// Desktop notifications for milestones marked `notify`.
  bool notifications = true;
};

/// Runs Orbelin: installs its own logger unless one is installed already,
/// starts the async runtime and the shell with the setup hook and the command
/// handler, and ends the process when the window closes. Does not return.
[[noreturn]] void run(RunOptions options = {});

}  // namespace zenvara_app
