#pragma once
// Turning the default main context in a test, with a bound.

#include <glib.h>

#include <chrono>
#include <functional>

namespace zenvara_app::shell::testing {

/// Turns the default main context until `done` holds or `limit` has passed;
/// returns whether `done` held.
inline bool turn_main_loop_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes up at least every 50 ms to look at the clock.
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, g_main_context_default());
    g_main_context_iteration(g_main_context_default(), TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

/// Turns the default main context for `duration`: whatever is due meanwhile
/// runs, and the call returns when the time is up.
inline void turn_main_loop_for(std::chrono::milliseconds duration) {
  bool up = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(duration.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &up, nullptr);
  g_source_attach(timer, g_main_context_default());
  while (!up) g_main_context_iteration(g_main_context_default(), TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
}

}  // namespace zenvara_app::shell::testing
