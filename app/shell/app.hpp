#pragma once
// The desktop shell: one GTK window showing the embedded page in a web view,
// with the command bridge from the page and events back to it.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_config.hpp"
#include "shell/app_handle.hpp"
#include "shell/command.hpp"

namespace zenvara_app::shell {

/// Called once on the GTK thread, after the window with the page exists and
/// before the first command is handled: the place to register state and
/// start the application's own work. An error ends the application.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle app)>;

/// Why the shell could not run.
struct ShellError {
  std::string text;
};

/// One application: build it with its configuration and hooks, then run it.
/// Build, run and destroy it on one thread, which becomes the GTK thread.
class App {
 public:
  App(AppConfig config, SetupHook setup, CommandHandler commands);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  AppHandle handle() const;

  /// Creates the window with the page's entry, calls the setup hook and runs
  /// the event loop until the window closes. Call once. Returns when the
  /// window is gone; tasks still running are neither stopped nor awaited, so
  /// an application ends its process right after.
  std::expected<void, ShellError> run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenvara_app::shell
