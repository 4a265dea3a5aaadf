#pragma once
// The part of the application that handles share across threads. Internal
// to the shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <string>

#include "shell/app_config.hpp"
#include "shell/app_state.hpp"
#include "zenvara_core/json/text.hpp"

namespace zenvara_app::shell {
class BridgeChannel;
}

namespace zenvara_app::shell::detail {

struct AppCore {
  explicit AppCore(AppConfig configuration) : config(std::move(configuration)) {}

  const AppConfig config;  // never changes after construction
  AppState state;
  std::atomic<bool> window_open{false};

  // GTK thread only. Not owners: the window owns the view and GTK the
  // window; both are cleared when the window is destroyed.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // GTK thread only. Not an owner: set while the application runs.
  GApplication* application = nullptr;
  // GTK thread only. Not an owner: the channel the page's events go out on,
  // set while the window exists.
  BridgeChannel* bridge = nullptr;
  // GTK thread only: what a notification's activation hands its target to.
  std::function<void(const std::string& target)> notification_activated;
};

/// Hands one event to the page's dispatcher. GTK thread only.
void dispatch_event(AppCore& core, std::string event, zenvara_core::json::Text payload);

}  // namespace zenvara_app::shell::detail
