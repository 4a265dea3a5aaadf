/*
 * Carries calls made on a handle over to the GTK thread, where the window and the web view may be
 * touched. An event is checked on the caller's thread, queued with post_to_main and handed to the
 * page by dispatch_event, which looks at the view afresh. Queued tasks hold their own reference to
 * the shared core, so it outlives the handle that posted them.
 */
#include "shell/app_handle.hpp"

#include <fmt/format.h>

#include <utility>

#include "page/glib_ptr.hpp"
#include "shell/app_core.hpp"
#include "shell/bridge_script.hpp"
#include "shell/desktop_notifications.hpp"
#include "shell/main_thread.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace detail {

void dispatch_event(AppCore& core, const std::string& event, const std::string& payload_json) {
  if (core.view == nullptr) return;
  const char* uri = webkit_web_view_get_uri(core.view);
  // The view has no address before its first load, and after a navigation it may show another
  // origin, which must not receive the application's events.
  if (uri == nullptr || !core.config.page.origin.contains(uri)) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // The keys become the variables `event` and `payload` of the function body below, so the names
  // must match the script.
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // Arguments, not script text: neither the name nor the payload is ever
  // parsed as code. The page may be between documents; then nobody listens.
  const std::string body = fmt::format(
      "const dispatch = window.{0}; if (typeof dispatch === 'function') dispatch(event, payload);",
      kEventDispatcher);
  webkit_web_view_call_async_javascript_function(
      core.view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder),
      nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* raw = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &raw));
        GErrorPtr error(raw);
        if (error)
          zenvara_core::log::debug("zenvara_app::shell", "Event not delivered: {}", error->message);
      },
      nullptr);
}

}  // namespace detail

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

namespace {

// What a GVariant string must be.
bool utf8_text(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
         text.find('\0') == std::string_view::npos;
}

}  // namespace

std::expected<void, EmitError> AppHandle::emit(std::string_view event, zenvara_core::json::Text payload) const {
  // The name is checked first because the payload's error message quotes it.
  if (!utf8_text(event)) return std::unexpected(EmitError{"event name is not UTF-8 text"});
  // The writer copies the bytes of the texts it is given as they are.
  if (!utf8_text(payload.str())) {
    return std::unexpected(EmitError{fmt::format("payload of event {} is not UTF-8 text", event)});
  }
  // An early answer for the caller: the window can still close before the queued task runs, and
  // dispatch_event then drops the event although emit succeeded.
  if (!core_->window_open.load(std::memory_order_acquire)) {
    return std::unexpected(EmitError{"the window is closed"});
  }
  post_to_main([core = core_, event = std::string(event), payload = std::move(payload).take()] {
    detail::dispatch_event(*core, event, payload);
  });
  return {};
}

AppState& AppHandle::state() const {
  return core_->state;
}

const std::string& AppHandle::version() const {
  return core_->config.version;
}

void AppHandle::close_window() const {
  // The window pointer is read inside the task, since it belongs to the GTK thread; once the
  // window is destroyed it is null and the request does nothing.
  post_to_main([core = core_] {
    if (core->window != nullptr) gtk_window_close(core->window);
  });
}

void AppHandle::send_notification(std::string id, Notification notification) const {
  post_to_main([core = core_, id = std::move(id), notification = std::move(notification)] {
    detail::send_notification(*core, id, notification);
  });
}

void AppHandle::on_notification_activated(std::function<void(const std::string& target)> handler) const {
  // Assigned directly, without queueing or a lock; a later call replaces the earlier handler.
  core_->notification_activated = std::move(handler);
}

}  // namespace zenvara_app::shell
