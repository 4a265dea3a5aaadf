// Horizons answers built to hurt: dates beyond the instants' range, lines of
// megabytes, controls in the texts that end up in the log.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zenvara_core/horizons/client.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/horizons/vector_table.hpp"

namespace zenvara_core::horizons {
namespace {

// The label lookup takes the first match of "X ", "Y " or "Z " on the position line and of "VX",
// "VY" or "VZ" on the velocity line, so the spacing around the labels matters. Both lines are the
// same for each row, so the speed never changes between samples.
constexpr std::string_view kPosition = " X = 1.0E+05 Y = 2.0E+05 Z = 3.0E+05";
constexpr std::string_view kVelocity = " VX= 1.0E+00 VY= 2.0E+00 VZ= 3.0E+00";

// One table row is three lines: date, position, velocity. The day number in front stays fixed
// whatever the date, because the parser reads just what follows "A.D. ".
std::string row(std::string_view date) {
  return fmt::format("2461133.0 = A.D. {} TDB\n{}\n{}\n", date, kPosition, kVelocity);
}

std::string table(std::string_view rows) { return "header\n$$SOE\n" + std::string(rows) + "$$EOE\n"; }

// Flattens success and failure into one string, so a case needs a single expected text. On success
// each timestamp is followed by a space, the last one too.
std::string outcome(std::string_view result) {
  const auto points = trajectory_from_result(result, "probe", "500@10");
  if (!points) return points.error().display();
  std::string out;
  for (const auto& p : *points) out += time::format_rfc3339(p.timestamp) + " ";
  return out;
}

// A date near the upper end can only be refused while it is read as TDB, since taking 69.184 s off
// moves it away from that end. The last case shows dates just inside both ends: 00:14:00 less
// 69.184 s is 00:12:50.816.
TEST(HostileAnswer, DatesOutsideTheRangeOfInstantsNameTheirLine) {
  const std::string range(time::kOutOfRangeText);
  const struct {
    std::string result;
    std::string outcome;
  } cases[] = {
      {table(row("9999-Dec-31 00:00:00.0000")),
       "Failed to parse Horizons response: Date parse error '9999-Dec-31 00:00:00.0000': " + range +
           " (line 3 of the result)"},
      {table(row("2026-Apr-02 12:01:09.0000") + row("0000-Jan-01 00:00:00")),
       "Failed to parse Horizons response: Date parse error '0000-Jan-01 00:00:00': " + range +
           " (line 6 of the result)"},
      // Within reach as TDB, but not once 69.184 s are taken off.
      {table(row("1677-Sep-21 00:13:00")),
       "Failed to parse Horizons response: Date parse error '1677-Sep-21 00:13:00': " + range +
           " (line 3 of the result)"},
      {table(row("2262-Apr-11 23:48:00")),
       "Failed to parse Horizons response: Date parse error '2262-Apr-11 23:48:00': " + range +
           " (line 3 of the result)"},
      {table(row("1677-Sep-21 00:14:00") + row("2262-Apr-11 23:47:00")),
       "1677-09-21T00:12:50.816Z 2262-04-11T23:45:50.816Z "},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.result), c.outcome) << c.result;
}

// The two rows lie about 1.84e19 ns apart, twice what a signed 64-bit count holds. Counted in
// whole seconds the gap fits, and equal speeds give a rate of exactly 0.0; an absent rate would
// fail the comparison.
TEST(HostileAnswer, RowsFurtherApartThanNanosecondsReachStillGetARate) {
  const auto points = trajectory_from_result(table(row("1677-Sep-21 00:14:00") + row("2262-Apr-11 23:47:00")), "probe",
                                             "500@10");
  ASSERT_TRUE(points) << points.error().display();
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ((*points)[1].acceleration_km_s2, 0.0);
}

// The second date is the one the table test refuses after the offset is applied, so both the far
// end and the near edge must give no date.
TEST(HostileAnswer, RangeDatesBeyondTheInstantsAreNoDates) {
  EXPECT_EQ(parse_horizons_range_date("No ephemeris for target \"X\" after A.D. 9999-DEC-31 00:00:00.0000 TDB",
                                      "after A.D. "),
            std::nullopt);
  EXPECT_EQ(parse_horizons_range_date("No ephemeris prior to A.D. 1677-SEP-21 00:13:00.0000 TDB", "prior to A.D. "),
            std::nullopt);
}

TEST(HostileAnswer, LongLinesAreQuotedCut) {
  // "No ephemeris " is 13 bytes, so the quote keeps 1024 - 13 = 1011 of the x's and reports
  // 5,000,013 - 1024 = 4,998,989 bytes as cut.
  const std::string long_line = "No ephemeris " + std::string(5'000'000, 'x');
  const auto result = result_from_response(R"({"result":")" + long_line + R"("})");
  ASSERT_TRUE(result);
  const auto api = trajectory_from_result(*result, "p", "500@10");
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error().text(), "No ephemeris " + std::string(1011, 'x') + "\u2026 (4998989 bytes more)");

  // The date line has to be valid, because it is read before the labels. The 2000 y's then stand
  // where the position line belongs, and 2000 - 1024 = 976 bytes are cut.
  const auto label = trajectory_from_result(table("2461133.0 = A.D. 2026-Apr-02 12:01:09 TDB\n" + std::string(2000, 'y') +
                                                  "\n" + std::string(kVelocity) + "\n"),
                                            "p", "500@10");
  ASSERT_FALSE(label);
  EXPECT_EQ(label.error().text(), "Missing label 'X ' in: " + std::string(1024, 'y') + "\u2026 (976 bytes more)");
}

TEST(HostileAnswer, ControlsInTheMessageAreKeptForTheLogToEscape) {
  // The error text is data; the log writes it escaped (see the log's tests).
  const auto error = result_from_response(R"({"message":"bad\u001b]0;owned\u0007"})");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().display(), "Horizons API returned an error: bad\x1b]0;owned\x07");
}

}  // namespace
}  // namespace zenvara_core::horizons

namespace zenvara_core::horizons {
namespace {

// A 200 KB series key over 500 rows is held once, not once per sample; the
// JSON of each sample still carries it.
TEST(HostileAnswer, LongSeriesKeyIsStoredOncePerSeries) {
  std::string rows;
  for (int i = 0; i < 500; ++i) rows += row("2026-Apr-02 12:01:09");
  const std::string key(200'000, 'k');
  const auto points = trajectory_from_result(table(rows), key, "500@399");
  ASSERT_TRUE(points) << points.error().display();
  ASSERT_EQ(points->size(), 500u);
  // Equal addresses, not just equal text, prove that the samples share one string.
  for (const auto& point : *points) ASSERT_EQ(point.series_key.view().data(), points->front().series_key.view().data());
  // One sample is enough here; writing all 500 would repeat the key into about 100 MB of JSON.
  EXPECT_TRUE(to_json(std::span(points->data(), 1)).starts_with(R"([{"mission_id":")" + key + R"(","timestamp")"));
}

}  // namespace
}  // namespace zenvara_core::horizons
