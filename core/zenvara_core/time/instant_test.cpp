#include "zenvara_core/time/instant.hpp"

#include <gtest/gtest.h>

namespace zenvara_core::time {
namespace {

using namespace std::chrono;

TEST(Instant, FormatsWithFewestFractionDigits) {
  const Instant base = sys_days{2026y / April / 1} + 22h + 35min + 12s;
  struct Case {
    nanoseconds extra;
    const char* rfc3339;
    const char* display;
  };
  const Case cases[] = {
      {0ns, "2026-04-01T22:35:12Z", "2026-04-01 22:35:12 UTC"},
      {816ms, "2026-04-01T22:35:12.816Z", "2026-04-01 22:35:12.816 UTC"},
      {100ms, "2026-04-01T22:35:12.100Z", "2026-04-01 22:35:12.100 UTC"},
      {123400us, "2026-04-01T22:35:12.123400Z", "2026-04-01 22:35:12.123400 UTC"},
      {1ns, "2026-04-01T22:35:12.000000001Z", "2026-04-01 22:35:12.000000001 UTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(base + c.extra), c.rfc3339);
    EXPECT_EQ(format_display(base + c.extra), c.display);
  }
}

TEST(Instant, ParsesOffsetsToUtc) {
  const Instant expected = sys_days{2026y / April / 1} + 22h + 35min + 12s;
  for (const char* text : {"2026-04-01T22:35:12Z", "2026-04-02T00:35:12+02:00", "2026-04-01T17:35:12-05:00",
                           "2026-04-01t22:35:12z", "2026-04-01T22:35:12.000Z"}) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << text;
  }
  EXPECT_EQ(*parse_rfc3339("2022-11-16T06:47:44.123456789Z"),
            sys_days{2022y / November / 16} + 6h + 47min + 44s + 123456789ns);
}

TEST(Instant, RejectsTextsThatAreNotDateTimes) {
  for (const char* text : {"2026-04-01T22:35:12", "2026-04-01", "2026-02-30T00:00:00Z", "2026-04-01T24:00:00Z",
                           "2026-04-01T22:35:12.Z", "2026-04-01T22:35:12+0200", "2026-04-01T22:35:12Z ", ""}) {
    EXPECT_FALSE(parse_rfc3339(text)) << text;
  }
}

}  // namespace
}  // namespace zenvara_core::time
