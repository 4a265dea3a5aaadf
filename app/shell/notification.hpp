#pragma once
// What a desktop notification says.

#include <string>

namespace zenvara_app::shell {

/// A desktop notification. Activating it brings the window forward and hands
/// `activation_target` to the handler set with `on_notification_activated`.
struct Notification {
  std::string title;
  std::string body;
  std::string activation_target;
};

}  // namespace zenvara_app::shell
