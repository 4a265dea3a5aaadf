#pragma once
// What the application's own code holds of the running shell.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_state.hpp"
#include "shell/notification.hpp"
#include "zenvara_core/json/text.hpp"

namespace zenvara_app::shell {

namespace detail {
struct AppCore;
}

/// Why an event did not go out.
struct EmitError {
  std::string text;
};

/// A cheap, copyable handle to the application, usable from any thread. Every
/// copy refers to the same application.
class AppHandle {
 public:
  /// Sends an event to every listener of that name in the page. Returns once
  /// the event is queued for the GTK thread; fails when the name or the
  /// payload is not UTF-8 text or the window is gone. Events from one thread
  /// reach the page in the order emitted.
  std::expected<void, EmitError> emit(std::string_view event, zenvara_core::json::Text payload) const;

  /// The objects registered for the commands.
  AppState& state() const;

  /// The version the page is told.
  const std::string& version() const;

  /// Asks the window to close, which ends the application.
  void close_window() const;

  /// Shows a desktop notification under the application's name and icon; one
  /// sent later with the same `id` replaces it. Returns at once; the sending
  /// happens on the GTK thread.
  void send_notification(std::string id, Notification notification) const;

  /// What to do, on the GTK thread, when the user activates a notification.
  /// Call on the GTK thread (the setup hook), before any is sent.
  void on_notification_activated(std::function<void(const std::string& target)> handler) const;

 private:
  friend class App;
  friend class BridgeChannel;
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace zenvara_app::shell
