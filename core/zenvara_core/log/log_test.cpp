#include "zenvara_core/log/log.hpp"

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

TEST(LogFilter, LongestMatchingTargetWins) {
  const auto filter = Filter::parse("warn,zenvara_core=debug,zenvara_core::horizons=error");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->level_for("zenvara_core::horizons"), Level::error);
  EXPECT_EQ(filter->level_for("zenvara_core::service"), Level::debug);
  EXPECT_EQ(filter->level_for("Gtk"), Level::warn);
  // Prefix match on text, as written.
  EXPECT_EQ(filter->level_for("zenvara_core_extra"), Level::debug);
}

TEST(LogFilter, InvalidTextsAreRejected) {
  for (const char* text : {"", "loud", "zenvara_core=loud", "=debug", "info,,bogus", " , "}) {
    EXPECT_FALSE(Filter::parse(text)) << text;
  }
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

TEST(LogCapture, CollectsRecordsWhateverTheFilter) {
  Capture capture;
  debug("zenvara_core::service", "DSN update: {} stations, {} total dishes", 3, 11);
  trace("somewhere", "quiet");
  EXPECT_TRUE(capture.contains(Level::debug, "zenvara_core::service", "DSN update: 3 stations, 11 total dishes"));
  EXPECT_EQ(capture.messages("somewhere"), std::vector<std::string>{"quiet"});
}

}  // namespace
}  // namespace zenvara_core::log
