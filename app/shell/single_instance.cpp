/*
 * Registers a GApplication on the session bus and falls back to non-unique mode at two points:
 * before registering when no bus answers, and after a refused registration. Each fallback logs its
 * cause and adds the flag to those read at entry, so the application's other flags survive.
 */
#include "shell/single_instance.hpp"

#include "page/glib_ptr.hpp"
#include "shell/log_target.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {


std::string message_of(const GErrorPtr& error) {
  return error ? error->message : "unknown error";
}

}  // namespace

std::expected<void, std::string> register_single_instance(GApplication* application) {
  const GApplicationFlags flags = g_application_get_flags(application);
  GError* raw = nullptr;
  // GIO itself would quietly go on without a bus; we look first to say so.
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    GErrorPtr error(raw);
    zenvara_core::log::warn(kLogTarget, "No session bus ({}): starting as a single instance that others cannot find",
                            message_of(error));
    g_application_set_flags(application, GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE));
  }
  if (g_application_register(application, nullptr, &raw)) return {};
  GErrorPtr refused(raw);
  // Already non-unique, through the branch above or from its creator: there is no further fallback
  // to try, so the refusal goes to the caller.
  if (g_application_get_flags(application) & G_APPLICATION_NON_UNIQUE) return std::unexpected(message_of(refused));
  zenvara_core::log::warn(kLogTarget, "Registering {} on the session bus failed ({}): starting as a non-unique instance",
                          g_application_get_application_id(application), message_of(refused));
  g_application_set_flags(application, GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE));
  if (g_application_register(application, nullptr, &raw)) return {};
  GErrorPtr error(raw);
  return std::unexpected(message_of(error));
}

}  // namespace zenvara_app::shell
