#pragma once
// Reaching into the app's web view from a test or benchmark that runs on the
// GTK thread: finding the view, and running script in its page.

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "test_support/test_main_loop.hpp"

namespace zenvara_app::shell::testing {

/// The web view of the application's window; null while there is none.
/// The first widget of `type` at or below `widget`, depth first.
inline GtkWidget* find_widget(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* item = children; item != nullptr && found == nullptr; item = item->next)
    found = find_widget(GTK_WIDGET(item->data), type);
  g_list_free(children);
  return found;
}

inline WebKitWebView* find_web_view() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* view = nullptr;
  for (GList* item = toplevels; item != nullptr && view == nullptr; item = item->next) {
    if (GTK_IS_APPLICATION_WINDOW(item->data)) view = find_widget(GTK_WIDGET(item->data), WEBKIT_TYPE_WEB_VIEW);
  }
  g_list_free(toplevels);
  return view != nullptr ? WEBKIT_WEB_VIEW(view) : nullptr;
}

/// Runs `body` as an async function in the page and returns its result as
/// JSON text, or "error: ..." when the script threw or the page went away.
/// Turns the default main context meanwhile: callers are inside it.
inline std::string evaluate(WebKitWebView* view, const std::string& body) {
  struct Evaluation {
    bool done = false;
    std::string value;
  } evaluation;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Evaluation*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          out->value = fmt::format("error: {}", error != nullptr ? error->message : "unknown");
          if (error != nullptr) g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          out->value = json != nullptr ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        out->done = true;
      },
      &evaluation);
  while (!evaluation.done) g_main_context_iteration(nullptr, TRUE);
  return evaluation.value;
}

/// Evaluates `body` until it gives `expected`, turning the main context for
/// `interval` between tries; the last value when `limit` passes first. The
/// page may be reloading meanwhile (a try then gives "error: ...").
inline std::string wait_for(WebKitWebView* view, const std::string& body, const std::string& expected,
                            std::chrono::milliseconds limit,
                            std::chrono::milliseconds interval = std::chrono::milliseconds{100}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string value = evaluate(view, body);
    if (value == expected || std::chrono::steady_clock::now() > deadline) return value;
    turn_main_loop_for(interval);
  }
}

}  // namespace zenvara_app::shell::testing
