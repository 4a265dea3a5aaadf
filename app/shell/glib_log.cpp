/*
 * Routes GLib's structured log records into the program's own logger. Once forward_glib_log has
 * installed write_record, GLib calls it for each record; it picks out domain and message, maps the
 * level and lets the logger's filter decide.
 */
#include "shell/glib_log.hpp"

#include <glib.h>

#include <atomic>
#include <cstring>
#include <string_view>

namespace zenvara_app::shell {
namespace {

namespace log = zenvara_core::log;

// A negative length marks text that ends in a null byte; otherwise the length counts, as the bytes
// need not be terminated.
std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) return {};
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(text)
                          : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_record(GLogLevelFlags level, const GLogField* fields, gsize count,
                              gpointer) {
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
  }
  const auto ours = level_for_glib(level);
  const std::string_view target = domain.empty() ? std::string_view("glib") : domain;
  if (log::enabled(ours, target)) log::write(ours, target, message);
  // Handled also when the filter dropped the record.
  return G_LOG_WRITER_HANDLED;
}

std::atomic<bool> g_forwarding{false};

}  // namespace

// Tests bits, not equality, because flags may be mixed in: error (4) with the fatal flag (2) is 6,
// and still maps to error. Levels matching no test become debug.
log::Level level_for_glib(int glib_level) {
  if ((glib_level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return log::Level::error;
  if ((glib_level & G_LOG_LEVEL_WARNING) != 0) return log::Level::warn;
  if ((glib_level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return log::Level::info;
  return log::Level::debug;
}

// The flag is never reset, so only the first call in the process can succeed.
std::expected<void, log::InstallError> forward_glib_log() {
  // GLib aborts the process on a second writer; refuse before it can.
  if (g_forwarding.exchange(true)) {
    return std::unexpected(log::InstallError{"GLib's log records are forwarded already"});
  }
  g_log_set_writer_func(write_record, nullptr, nullptr);
  return {};
}

}  // namespace zenvara_app::shell
