/*
 * Restricts a WebKit context and its view through sandbox probes, settings and signal handlers.
 * Both probes answer with a usable flag and a reason; the sandbox is switched on when both pass,
 * otherwise the first failing reason is logged. The handlers keep no state: they get null as user
 * data and work on the object WebKit hands them.
 */
#include "shell/web_view_lockdown.hpp"

#include <glib.h>

#include <string>
#include <string_view>

#include "page/glib_ptr.hpp"
#include "shell/log_target.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {


#ifdef NDEBUG
constexpr bool kDeveloperExtras = false;
#else
// Debug builds keep the inspector for whoever works on the page.
constexpr bool kDeveloperExtras = true;
#endif

// The first line of a tool's complaint, without its trailing newline.
std::string first_line(const char* text) {
  const std::string all = text != nullptr ? text : "";
  // Without a newline find gives npos and substr takes the whole text; "a\nb" gives "a".
  return all.substr(0, all.find('\n'));
}

// A missing request or URI becomes an empty string, and the address passes through loggable_url
// before it reaches a log line.
std::string uri_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return zenvara_core::http::loggable_url(uri != nullptr ? uri : "");
}

// "WebKitGeolocationPermissionRequest" -> "Geolocation".
std::string request_kind(WebKitPermissionRequest* request) {
  std::string_view name = G_OBJECT_TYPE_NAME(request);
  constexpr std::string_view prefix = "WebKit";
  constexpr std::string_view suffix = "PermissionRequest";
  // Prefix and suffix are cut independently, so a type name that lacks one of them still gives a
  // readable kind.
  if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

// Anything not listed stays in the menu, so an action that a newer WebKit adds is shown until it
// is named here.
bool is_refused_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

// Removes the refused items, and separators left at an end or doubled.
void trim_menu(WebKitContextMenu* menu) {
  // The loop walks a copy because removing an entry changes the menu's own list, which would pull
  // the node from under the iteration.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (is_refused_menu_action(webkit_context_menu_item_get_stock_action(entry))) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  // Starting with true makes a separator at the top count as doubled. Separator, open link,
  // separator, separator, copy link becomes open link, separator, copy link.
  bool previous_was_separator = true;
  // Copied afresh, since the first copy still names the entries removed above.
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    const bool separator = webkit_context_menu_item_is_separator(entry) != 0;
    if (separator && (previous_was_separator || item->next == nullptr)) {
      webkit_context_menu_remove(menu, entry);
    } else {
      previous_was_separator = separator;
    }
  }
  g_list_free(items);
}

// Turns off one of WebKit's named features; a name this WebKit lacks is
// already off.
void disable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // Features are found by comparing identifiers while walking the list; when none matches, the
    // settings stay untouched. The list belongs to this function, hence the unref at the end.
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

SandboxSupport probe_sandbox(const char* bwrap) {
  // Checked first so that a missing program gets its own reason instead of a general spawn error.
  if (!g_file_test(bwrap, G_FILE_TEST_IS_EXECUTABLE)) {
    return {false, std::string("bubblewrap is not installed (no ") + bwrap + ")"};
  }
  // The namespaces and mounts WebKit's launcher asks of bubblewrap for the
  // web process; a container that forbids them fails here, not in WebKit.
  const char* argv[] = {bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                        "--tmpfs", "/tmp", "--unshare-pid", "--unshare-uts", "--unshare-ipc",
                        "--unshare-net", "--die-with-parent", "--", "/bin/true", nullptr};
  gchar* raw_error_output = nullptr;
  gint status = 0;
  GError* raw = nullptr;
  // A false result means the program never started. A start followed by a failing exit still
  // returns true and shows up in `status`, which is why the two are handled apart below.
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                                nullptr, nullptr, &raw_error_output, &status, &raw) != 0;
  GErrorPtr error(raw);
  GCharPtr error_output(raw_error_output);
  if (!ran) {
    return {false, std::string("bubblewrap could not be started: ") +
                       (error ? error->message : "unknown error")};
  }
  GError* raw_exit = nullptr;
  // Turns a non-zero exit code or a death by signal into an error.
  if (!g_spawn_check_wait_status(status, &raw_exit)) {
    GErrorPtr exit_error(raw_exit);
    std::string why = first_line(error_output.get());
    // The tool's own words come first; a silent one, such as /bin/false in the tests, is described
    // by the wait status instead.
    if (why.empty()) why = exit_error ? exit_error->message : "it failed";
    return {false, "bubblewrap cannot run here: " + why};
  }
  return {true, {}};
}

SandboxSupport probe_session_bus(const char* address) {
  if (address == nullptr || *address == '\0') return {true, {}};
  GError* raw = nullptr;
  // The message-bus flag makes GIO say Hello while connecting, so success means that a bus
  // answered, not merely that a socket opened.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (connection == nullptr) {
    return {false, std::string("the session bus cannot be reached for its D-Bus proxy: ") +
                       (error ? error->message : "unknown error")};
  }
  // This connection was opened for the probe alone and is not the shared one from g_bus_get, so
  // closing it disturbs no other user of the bus.
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return {true, {}};
}

void enable_sandbox_where_possible(WebKitWebContext* context) {
  // The bus goes first because it needs no child process; bubblewrap is run only when the bus
  // check passes, and `support` then holds the second result.
  SandboxSupport support = probe_session_bus(g_getenv("DBUS_SESSION_BUS_ADDRESS"));
  if (support.usable) support = probe_sandbox();
  if (!support.usable) {
    zenvara_core::log::warn(kLogTarget, "The page's web process runs without a sandbox: {}",
                            support.reason);
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  zenvara_core::log::info(kLogTarget, "The page's web process runs in the bubblewrap sandbox");
}

void refuse_downloads(WebKitWebContext* context) {
  // The lambdas capture nothing, so the unary plus can turn them into the plain function pointers
  // that G_CALLBACK casts.
  g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
        zenvara_core::log::warn(kLogTarget, "Refused a download of {}", uri_of(download));
        // Should the cancellation come too late, no destination is ever given.
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* late, gchar*, gpointer) -> gboolean {
                           webkit_download_cancel(late);
                           return TRUE;
                         }),
                         nullptr);
        // Comes after the inner handler is connected, so that handler is already in place whatever
        // the cancellation leads to.
        webkit_download_cancel(download);
      }),
      nullptr);
}

void apply_page_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_developer_extras(settings, kDeveloperExtras);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_top_navigation_to_data_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  // Its managed form has no setting of its own and keeps MediaSource alive.
  disable_feature(settings, "ManagedMediaSource");
}

void guard_view(WebKitWebView* view) {
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request,
                                  gpointer) -> gboolean {
                     zenvara_core::log::warn(kLogTarget, "Denied a permission request ({})",
                                             request_kind(request));
                     webkit_permission_request_deny(request);
                     // TRUE marks the request as handled and stops the emission, so no later
                     // handler can answer it differently.
                     return TRUE;
                   }),
                   nullptr);
  // A menu with items left returns FALSE, which lets WebKit show it and lets handlers connected
  // later see the trimmed list.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean {
                     trim_menu(menu);
                     // TRUE: nothing left to show, so no menu at all.
                     return webkit_context_menu_get_n_items(menu) == 0;
                   }),
                   nullptr);
}

}  // namespace zenvara_app::shell
