#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>
#include <utility>

namespace zenvara_app::shell {

void post_to_main(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  // Default priority, not idle priority: replies and events must not wait
  // behind every redraw of a busy page.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace zenvara_app::shell
