/*
 * Pins down the logger's parts inside the test process: parsing and matching of filters, settings
 * derived from a variable lookup, capture of records, and the text form of messages and time
 * stamps. No test installs the process-wide logger or reads the real environment; settings get
 * their variables from a lambda, and records are observed through a Capture. Expected texts are
 * written out in full, so a change in escaping, cutting or stamp format shows up here as a failed
 * comparison.
 */
#include "zenvara_core/log/log.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace zenvara_core::log {
namespace {

TEST(LogFilter, DefaultLetsOwnDebugThroughButNotLibraries) {
  const auto filter = Filter::parse(kDefaultFilter);
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->enabled(Level::debug, "zenvara_core::service"));
  EXPECT_TRUE(filter->enabled(Level::debug, "zenvara_app"));
  EXPECT_FALSE(filter->enabled(Level::trace, "zenvara_core::service"));
  EXPECT_FALSE(filter->enabled(Level::debug, "WebKit"));
  EXPECT_TRUE(filter->enabled(Level::info, "WebKit"));
}

// Both directives match zenvara_core::horizons, and the longer one decides even though it lets
// less through. Gtk matches neither and gets the bare level.
TEST(LogFilter, LongestMatchingTargetWins) {
  const auto filter = Filter::parse("warn,zenvara_core=debug,zenvara_core::horizons=error");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->level_for("zenvara_core::horizons"), Level::error);
  EXPECT_EQ(filter->level_for("zenvara_core::service"), Level::debug);
  EXPECT_EQ(filter->level_for("Gtk"), Level::warn);
  // Prefix match on text, as written.
  EXPECT_EQ(filter->level_for("zenvara_core_extra"), Level::debug);
}

// In order: no text, an unknown level, an unknown level for a target, a missing target, a list
// with one bad entry, and a list of blanks only. One bad directive rejects the whole text rather
// than being skipped.
TEST(LogFilter, InvalidTextsAreRejected) {
  for (const char* text : {"", "loud", "zenvara_core=loud", "=debug", "info,,bogus", " , "}) {
    EXPECT_FALSE(Filter::parse(text)) << text;
  }
  // Level names are accepted in upper case, and blanks around commas and equals signs are ignored.
  EXPECT_TRUE(Filter::parse("WARN"));
  EXPECT_TRUE(Filter::parse("info, zenvara_core = trace"));
}

TEST(LogFilter, BareLevelAloneSilencesLowerLevels) {
  const auto filter = Filter::parse("warn");
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->enabled(Level::error, "zenvara_core::service"));
  EXPECT_TRUE(filter->enabled(Level::warn, "zenvara_core::service"));
  EXPECT_FALSE(filter->enabled(Level::info, "zenvara_core::service"));
}

TEST(LogSettings, FromEnvironmentTakesAValidFilterAndNoColor) {
  // One set of variables and what must follow from it; a name that is not in the map counts as
  // unset.
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    // Whether a debug record of our own and one of a library pass.
    bool own_debug;
    bool library_debug;
    bool color;
  };
  const Case cases[] = {
      {"nothing set: the default filter, in colour", {}, true, false, true},
      {"a valid filter replaces the default wholly", {{"SPDLOG_LEVEL", "warn"}}, false, false, true},
      {"targets of the variable's own", {{"SPDLOG_LEVEL", "error,GLib-GIO=debug"}}, false, true, true},
      {"an invalid filter falls back to the default", {{"SPDLOG_LEVEL", "chatty,,="}}, true, false, true},
      {"an empty one too", {{"SPDLOG_LEVEL", ""}}, true, false, true},
      {"NO_COLOR set and not empty", {{"NO_COLOR", "1"}}, true, false, false},
      {"NO_COLOR empty counts as unset", {{"NO_COLOR", ""}}, true, false, true},
  };
  for (const auto& c : cases) {
    // Keeps unset (null) apart from set but empty (a pointer to an empty string). The pointer
    // refers into the case's map, which outlives the call.
    const auto settings = Settings::from_environment([&](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(settings.filter.enabled(Level::debug, "zenvara_core::service"), c.own_debug) << c.what;
    EXPECT_EQ(settings.filter.enabled(Level::debug, "GLib-GIO"), c.library_debug) << c.what;
    EXPECT_EQ(settings.color, c.color) << c.what;
  }
}

// With neither the variable nor the default usable, the outcome equals an untouched Filter, whose
// default level is error.
TEST(LogSettings, AnInvalidDefaultLetsOnlyErrorsThrough) {
  const auto settings = Settings::from_environment([](const char*) -> const char* { return nullptr; }, "loud");
  EXPECT_TRUE(settings.filter.enabled(Level::error, "zenvara_core"));
  EXPECT_FALSE(settings.filter.enabled(Level::warn, "zenvara_core"));
}

// The log templates ask enabled() before they format, so a live Capture must make even a trace
// record count as enabled; otherwise nothing would reach it.
TEST(LogCapture, CollectsRecordsWhateverTheFilter) {
  Capture capture;
  debug("zenvara_core::service", "DSN update: {} stations, {} total dishes", 3, 11);
  trace("somewhere", "quiet");
  EXPECT_TRUE(capture.contains(Level::debug, "zenvara_core::service", "DSN update: 3 stations, 11 total dishes"));
  EXPECT_EQ(capture.messages("somewhere"), std::vector<std::string>{"quiet"});
}

// Some literals are split, as in "\x07" "b", because a hex escape takes in every hex digit that
// follows and would swallow the b. The NUL case passes a length, since a plain literal would end
// at the NUL.
TEST(LogLine, TerminalControlsAreWrittenEscaped) {
  const struct {
    std::string_view what;
    std::string message;
    std::string written;
  } cases[] = {
      {"ESC of a title change", "a\x1b]0;owned\x07" "b", "a\\x1b]0;owned\\x07b"},
      {"line erase", "\x1b[2K", "\\x1b[2K"},
      {"BEL", "\x07", "\\x07"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"C1 CSI as a character", "\xc2\x9b" "31m", "\\u{9b}31m"},
      {"C1 CSI as a lone byte", "\x9b" "31m", "\\x9b31m"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"right-to-left override", "abc\u202edef", "abc\\u{202e}def"},
      {"bidi isolate", "\u2066x\u2069", "\\u{2066}x\\u{2069}"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
      {"line ends and tabs flatten", "a\r\nb\tc", "a  b c"},
      {"other text unchanged", "Ceres \u2014 Dawn \u00e9t\u00e9 \U0001F680", "Ceres \u2014 Dawn \u00e9t\u00e9 \U0001F680"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.message), c.written) << c.what;
}

TEST(LogLine, OverLongMessageIsCutAtTheLimit) {
  // Built by appending: GCC 12 at -O2 warns falsely about `std::string(n, c) + "..."`.
  std::string message(4090, 'x');
  // The limit leaves 4096 - 4090 = 6 bytes, enough for three of the four two-byte characters. Left
  // out are the last one and the tail: 2 + 100000 = 100002 bytes.
  message.append("\u00e9\u00e9\u00e9\u00e9").append(100'000, 'y');
  const std::string written = printable(message);
  // Four bytes of room left: two whole characters, nothing split.
  std::string expected(4090, 'x');
  expected.append("\u00e9\u00e9\u00e9\u2026 (100002 bytes more)");
  EXPECT_EQ(written, expected);
  // A message of exactly the limit is written whole, without a note.
  EXPECT_EQ(printable(std::string(4096, 'x')), std::string(4096, 'x'));
  // Escapes count toward the limit as written.
  EXPECT_EQ(printable(std::string(2000, '\x1b'), 16), "\\x1b\\x1b\\x1b\\x1b\u2026 (1996 bytes more)");
}

// The fraction has six digits even when it is zero, and a moment before 1970, where the count
// since the epoch is negative, still gives the right date.
TEST(LogLine, TimeStampIsUtc) {
  using namespace std::chrono;
  EXPECT_EQ(utc_time_stamp(sys_days{2026y / April / 1} + 22h + 35min + 12s + 123456us), "2026-04-01T22:35:12.123456Z");
  EXPECT_EQ(utc_time_stamp(sys_days{1969y / December / 31} + 23h + 59min + 59s), "1969-12-31T23:59:59.000000Z");
}

}  // namespace
}  // namespace zenvara_core::log
