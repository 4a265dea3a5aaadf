/*
 * Sends desktop notifications through GIO and handles the click on one. Both halves meet in one
 * application action: send_notification names it as the default action with the activation target
 * as parameter, and activated receives that target, presents the window and calls the
 * application's handler. The action must be installed for a click to reach the handler.
 */
#include "shell/desktop_notifications.hpp"

#include <fmt/format.h>

#include "page/glib_ptr.hpp"
#include "shell/app_core.hpp"
#include "shell/log_target.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell::detail {
namespace {


// A weak pointer, so that the action does not keep the core alive; an activation after its end
// does nothing.
struct ActionContext {
  std::weak_ptr<AppCore> core;
};

void activated(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto core = static_cast<ActionContext*>(data)->core.lock();
  if (!core || parameter == nullptr) return;
  const std::string target = g_variant_get_string(parameter, nullptr);
  zenvara_core::log::debug(kLogTarget, "Notification activated: {}", target);
  // Without a window the handler still gets the target.
  if (core->window != nullptr) gtk_window_present(core->window);
  if (core->notification_activated) core->notification_activated(target);
}

}  // namespace

void install_notification_action(GApplication* application, const std::shared_ptr<AppCore>& core) {
  auto action = adopt(g_simple_action_new(kNotificationAction, G_VARIANT_TYPE_STRING));
  // GLib runs the last lambda when the signal connection is destroyed, which frees the context.
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(activated), new ActionContext{core},
      [](gpointer data, GClosure*) { delete static_cast<ActionContext*>(data); }, GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

void send_notification(AppCore& core, const std::string& id, const Notification& notification) {
  if (core.application == nullptr) return;
  // Without a session bus there is nobody to show it; GIO would complain.
  if (g_application_get_dbus_connection(core.application) == nullptr) {
    zenvara_core::log::debug(kLogTarget, "No session bus: notification \"{}\" not shown", notification.title);
    return;
  }
  auto message = adopt(g_notification_new(notification.title.c_str()));
  g_notification_set_body(message.get(), notification.body.c_str());
  // The icon the desktop entry names, installed in the hicolor theme.
  auto icon = adopt(g_themed_icon_new(core.config.application_id.c_str()));
  g_notification_set_icon(message.get(), icon.get());
  // Application actions are addressed with the "app." prefix, giving "app.activate-notification",
  // though the action is added under its bare name.
  const std::string action = fmt::format("app.{}", kNotificationAction);
  g_notification_set_default_action_and_target_value(message.get(), action.c_str(),
                                                     g_variant_new_string(notification.activation_target.c_str()));
  // A later notification with the same id replaces this one.
  g_application_send_notification(core.application, id.c_str(), message.get());
}

}  // namespace zenvara_app::shell::detail
