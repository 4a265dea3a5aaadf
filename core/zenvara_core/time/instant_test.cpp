/*
 * Pins the texts of instants in both directions, the exact edges of the representable range and
 * the wording of errors. Parsed values are compared either with instants built from chrono
 * literals or, at the edges, with their text written out again, so those cases depend on
 * formatting being right as well. The arithmetic tests start from the first and last instants,
 * where a 64-bit sum or difference would overflow.
 */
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
  // The extras cover each fraction width: none, three, six and nine digits. 100 ms must keep its
  // trailing zeros.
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
  // The same moment in five spellings; the +02:00 one names the next calendar day, so the
  // conversion has to step back over midnight.
  for (const char* text : {"2026-04-01T22:35:12Z", "2026-04-02T00:35:12+02:00", "2026-04-01T17:35:12-05:00",
                           "2026-04-01t22:35:12z", "2026-04-01T22:35:12.000Z"}) {
    const auto parsed = parse_rfc3339(text);
    // The streamed message is evaluated only when the assertion fails, which matters because
    // error() may be called only on a result without a value.
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << text;
  }
  EXPECT_EQ(*parse_rfc3339("2022-11-16T06:47:44.123456789Z"),
            sys_days{2022y / November / 16} + 6h + 47min + 44s + 123456789ns);
}

TEST(Instant, RejectsTextsThatAreNotDateTimes) {
  // In order: no offset, no time, a day that does not exist, hour 24, a point without digits, an
  // offset without a colon, a trailing space, and nothing at all.
  for (const char* text : {"2026-04-01T22:35:12", "2026-04-01", "2026-02-30T00:00:00Z", "2026-04-01T24:00:00Z",
                           "2026-04-01T22:35:12.Z", "2026-04-01T22:35:12+0200", "2026-04-01T22:35:12Z ", ""}) {
    EXPECT_FALSE(parse_rfc3339(text)) << text;
  }
}

TEST(Instant, YearsOutsideTheRangeOfInstantsAreRefused) {
  const std::string range = std::string(kOutOfRangeText);
  // Both edges are tried to the nanosecond. With offsets, 23:47:16-00:01 means 23:48:16 UTC, past
  // the last instant, and 00:13:00+00:01 means 00:12:00, before the first.
  const struct {
    const char* text;
    const char* read;  // null: refused with the range error
  } cases[] = {
      {"0000-01-01T00:00:00Z", nullptr},
      {"1677-01-01T00:00:00Z", nullptr},
      {"1677-09-21T00:12:43.145224191Z", nullptr},
      {"1677-09-21T00:12:43.145224192Z", "1677-09-21T00:12:43.145224192Z"},
      {"1678-01-01T00:00:00Z", "1678-01-01T00:00:00Z"},
      {"2261-12-31T23:59:59Z", "2261-12-31T23:59:59Z"},
      {"2262-04-11T23:47:16.854775807Z", "2262-04-11T23:47:16.854775807Z"},
      {"2262-04-11T23:47:16.854775808Z", nullptr},
      {"2262-04-12T00:00:00Z", nullptr},
      {"9999-12-31T23:59:59Z", nullptr},
      // The offset may carry an instant over either edge.
      {"2262-04-11T23:47:16+00:01", "2262-04-11T23:46:16Z"},
      {"2262-04-11T23:47:16-00:01", nullptr},
      {"1677-09-21T00:13:00+00:01", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    if (c.read) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(format_rfc3339(*parsed), c.read);
    } else {
      ASSERT_FALSE(parsed) << c.text << " read as " << format_rfc3339(*parsed);
      // Each text here is shorter than the 64 bytes an error quotes and needs no escaping, so it
      // appears whole.
      EXPECT_EQ(parsed.error(), "invalid RFC 3339 date-time \"" + std::string(c.text) + "\": " + range);
    }
  }
}

TEST(Instant, LeapSecondIsTheLastNanosecondOfItsMinute) {
  // The last text is local time: 00:59:60 at +01:00 falls in the final minute of the previous UTC
  // day.
  for (const char* text : {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60.5Z", "2017-01-01T00:59:60+01:00"}) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(format_rfc3339(*parsed), "2016-12-31T23:59:59.999999999Z") << text;
  }
  EXPECT_FALSE(parse_rfc3339("2016-12-31T23:59:61Z"));
}

TEST(Instant, ErrorsQuoteTheTextEscapedAndCut) {
  EXPECT_EQ(parse_rfc3339("2026-04-01T22:35:12\x1b[2K").error(),
            "invalid RFC 3339 date-time \"2026-04-01T22:35:12\\u001b[2K\": missing UTC offset");
  // The text has 1019 bytes and the error keeps 64: the 19 of the date and time and 45 of the x's,
  // leaving 955.
  const std::string long_text = "2026-04-01T22:35:12" + std::string(1000, 'x');
  EXPECT_EQ(parse_rfc3339(long_text).error(), "invalid RFC 3339 date-time \"2026-04-01T22:35:12" +
                                                  std::string(45, 'x') +
                                                  "\u2026\" (955 bytes more): missing UTC offset");
}

TEST(Instant, CheckedArithmeticStaysInRange) {
  EXPECT_EQ(checked_add(kLatest, nanoseconds{1}), std::nullopt);
  EXPECT_EQ(checked_add(kEarliest, -nanoseconds{1}), std::nullopt);
  EXPECT_EQ(checked_add(kLatest, -nanoseconds{1}), kLatest - nanoseconds{1});
  EXPECT_EQ(checked_difference(kLatest, kEarliest), std::nullopt);
  // `Instant{}` is the epoch, so the difference equals the last instant's own count and just fits.
  EXPECT_EQ(checked_difference(kLatest, Instant{}), kLatest.time_since_epoch());
  // Whole seconds are exact across the whole range and truncate toward zero.
  EXPECT_EQ(whole_seconds_between(kLatest, kEarliest), 18'446'744'073);
  // The distance is -1.5 s; truncation gives -1 where rounding down would give -2.
  EXPECT_EQ(whole_seconds_between(Instant{}, Instant{} + 1500ms), -1);
}

}  // namespace
}  // namespace zenvara_core::time
