/*
 * Sends records through GLib's real logging calls and checks what comes out of the program's
 * logger. The writer can be installed only once per process, so the tests share it through
 * ensure_forwarding and work in any order or alone. One test also installs the process's logger,
 * and that stays in place afterwards.
 */
#include "shell/glib_log.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace zenvara_app::shell {
namespace {

namespace log = zenvara_core::log;

// GLib takes one writer per process; every test here shares it.
void ensure_forwarding() {
  // The static keeps the result of the first call; calling forward_glib_log again would report a
  // failure.
  static const bool installed = forward_glib_log().has_value();
  ASSERT_TRUE(installed);
}

TEST(GlibLog, RecordsArriveWithTheirDomainAsTargetAndOurLevel) {
  ensure_forwarding();
  log::Capture capture;
  g_log("Gtk", G_LOG_LEVEL_WARNING, "Theme parsing error: %s", "gtk.css:1:2");
  g_log("GLib-GIO", G_LOG_LEVEL_CRITICAL, "g_file_new_for_path: assertion 'path != NULL' failed");
  g_log("WebKit", G_LOG_LEVEL_MESSAGE, "web process started");
  g_log("GLib", G_LOG_LEVEL_INFO, "plain info");
  // The structured call takes another way into GLib than g_log, and its format arguments must be
  // filled in as well.
  g_log_structured("Gdk", G_LOG_LEVEL_DEBUG, "MESSAGE", "structured %d", 7);
  // A record without a domain must show up under the target "glib".
  g_log(nullptr, G_LOG_LEVEL_WARNING, "no domain");
  const std::vector<log::Record> expected{
      {log::Level::warn, "Gtk", "Theme parsing error: gtk.css:1:2"},
      {log::Level::error, "GLib-GIO", "g_file_new_for_path: assertion 'path != NULL' failed"},
      {log::Level::info, "WebKit", "web process started"},
      {log::Level::info, "GLib", "plain info"},
      {log::Level::debug, "Gdk", "structured 7"},
      {log::Level::warn, "glib", "no domain"},
  };
  EXPECT_EQ(capture.records(), expected);
}

TEST(GlibLog, GLibGetsOnlyOneWriter) {
  // Makes the next call the second one even when this test runs alone.
  ensure_forwarding();
  const auto again = forward_glib_log();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text, "GLib's log records are forwarded already");
}

TEST(GlibLog, ForwardedRecordsPassThroughTheInstalledFilter) {
  ensure_forwarding();
  // Targets pass from warn upwards, WebKit from debug.
  auto filter = log::Filter::parse("warn,WebKit=debug");
  ASSERT_TRUE(filter.has_value());
  // The process's logger, for the rest of this process: to standard error,
  // where the test can read it.
  ASSERT_TRUE(log::try_install(log::Settings{*filter, false}, log::Stream::standard_error).has_value());
  ::testing::internal::CaptureStderr();
  // A GLib message counts as info, which is below warn, so this one must be dropped.
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "gtk info is below the filter");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "gtk warning passes");
  g_log("WebKit", G_LOG_LEVEL_DEBUG, "webkit debug passes");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.find("gtk info is below the filter"), std::string::npos) << written;
  // Looks only for target and message, leaving open what the logger writes before them.
  EXPECT_NE(written.find("Gtk: gtk warning passes"), std::string::npos) << written;
  EXPECT_NE(written.find("WebKit: webkit debug passes"), std::string::npos) << written;
}

TEST(GlibLog, LevelsMapOntoOurs) {
  // The error level is checked only through the mapping, since logging at G_LOG_LEVEL_ERROR would
  // abort the test process. The added fatal flag must not change the result.
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), log::Level::error);
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_CRITICAL), log::Level::error);
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_WARNING), log::Level::warn);
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_MESSAGE), log::Level::info);
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_INFO), log::Level::info);
  EXPECT_EQ(level_for_glib(G_LOG_LEVEL_DEBUG), log::Level::debug);
}

}  // namespace
}  // namespace zenvara_app::shell
