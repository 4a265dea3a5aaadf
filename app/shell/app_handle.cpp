#include "shell/app_handle.hpp"

#include <fmt/format.h>

#include <utility>

#include "shell/app_core.hpp"
#include "shell/bridge_channel.hpp"
#include "shell/desktop_notifications.hpp"
#include "shell/main_thread.hpp"

namespace zenvara_app::shell {
namespace detail {

void dispatch_event(AppCore& core, std::string event, zenvara_core::json::Text payload) {
  if (core.view == nullptr || core.bridge == nullptr) return;
  // The page may be between documents, or at an address not its own: then
  // nobody listens.
  const char* uri = webkit_web_view_get_uri(core.view);
  if (uri == nullptr || !core.config.page.origin.contains(uri)) return;
  core.bridge->deliver(std::move(event), std::move(payload));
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
  if (!utf8_text(event)) return std::unexpected(EmitError{"event name is not UTF-8 text"});
  // The writer copies the bytes of the texts it is given as they are.
  if (!utf8_text(payload.str())) {
    return std::unexpected(EmitError{fmt::format("payload of event {} is not UTF-8 text", event)});
  }
  if (!core_->window_open.load(std::memory_order_acquire)) {
    return std::unexpected(EmitError{"the window is closed"});
  }
  post_to_main([core = core_, event = std::string(event), payload = std::move(payload)] {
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
