#pragma once
// Desktop notifications through GIO, and what happens when the user
// activates one. Internal to the shell; the application reaches them through
// its AppHandle.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/notification.hpp"

namespace zenvara_app::shell::detail {

struct AppCore;

/// Name of the application action that a notification's default action
/// activates, with the notification's activation target as its parameter.
inline constexpr const char* kNotificationAction = "activate-notification";

/// Adds the activation action to `application`: it brings the window forward
/// and hands the target to the application's handler. Before registration.
void install_notification_action(GApplication* application, const std::shared_ptr<AppCore>& core);

/// Sends one notification now, under the application's icon. GTK thread only.
void send_notification(AppCore& core, const std::string& id, const Notification& notification);

}  // namespace zenvara_app::shell::detail
