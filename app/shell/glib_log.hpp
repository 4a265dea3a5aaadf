#pragma once
// GLib's log records, sent to our logger.

#include <expected>

#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {

/// Sends every record that GLib's logging receives (from GTK, WebKit, GLib,
/// GIO and any other library that logs through it) to zenvara_core::log,
/// with the record's log domain as target ("glib" when it has none), under
/// the installed filter. GLib takes one writer per process: a second call
/// fails.
std::expected<void, zenvara_core::log::InstallError> forward_glib_log();

/// Our level for a GLib level: error and critical are errors, warning is a
/// warning, message and info are info, debug is debug.
zenvara_core::log::Level level_for_glib(int glib_level);

}  // namespace zenvara_app::shell
