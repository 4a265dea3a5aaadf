/*
 * Checks how Horizons result text becomes trajectory samples and how acceleration is then derived
 * from them. Small tables are assembled from fixed date, position and velocity lines, larger ones
 * come from saved responses, and both go through `parse_horizons_vectors`; the outcome is compared
 * as exact samples or exact error wording, so a reworded message breaks tests here. Number reading
 * and acceleration are also exercised directly, without a table around them. Outside sanitizer
 * builds the global allocation functions are replaced for the whole test binary, which feeds the
 * counter read by the last test.
 */
#include "zenvara_core/horizons/vector_table.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "test_support/testdata.hpp"
#include "zenvara_core/log/log.hpp"

// Counts the allocations of the calling thread, so a test can show that the
// parser copies nothing per row. Sanitizers bring their own allocator, which
// a replacement here would be mixed with.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORBELIN_COUNTS_ALLOCATIONS 0
#else
#define ORBELIN_COUNTS_ALLOCATIONS 1
namespace {
// Only ever grows: frees do not lower it, so it counts allocations made, not blocks alive. A user
// takes the difference of two readings on the same thread, which keeps the work of other threads
// out of the result.
thread_local std::size_t allocation_count = 0;
}  // namespace

// GCC sees malloc behind this operator new and free behind the matching
// delete, and at -O2 takes the pair for a mismatch; it is the standard way
// to replace the global allocation functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // The default array and nothrow forms forward to this operator, so they are counted as well;
  // over-aligned allocations go through separate overloads and are not.
  ++allocation_count;
  // `malloc(0)` may return null, which would be taken here for exhausted memory and throw. Asking
  // for one byte keeps the rule that `new` yields a non-null pointer even for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above comes from `malloc`, so both delete forms must end in `free`;
// replacing only one side would mix two allocators.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace zenvara_core::horizons {
namespace {

using std::chrono::seconds;
using test_support::read_testdata;

// Gives a string for either outcome, so a comparison against an expected error fails readably with
// "(no error)" when the parse succeeds, instead of calling `error()` on a value, which is
// undefined. Uses `display()`, which puts a prefix for the error kind before the bare message of
// `text()`.
std::string error_text(const std::expected<std::vector<TrajectoryPoint>, HorizonsError>& result) {
  return result ? "(no error)" : result.error().display();
}

constexpr std::string_view kDate = "2461133.000798611 = A.D. 2026-Apr-02 12:01:09.0000 TDB ";
constexpr std::string_view kPosition = " X =-2.633411102738380E+05 Y = 1.327000381048000E+05 Z = 5.754000000000000E+03";
constexpr std::string_view kVelocity = " VX=-2.984412000000000E-01 VY=-5.118000000000000E-01 VZ=-2.218000000000000E-02";

// Only the date can be varied; position and velocity stay valid, so an error from such a row must
// come from its date line.
std::string row(std::string_view date = kDate) {
  return std::string(date) + "\n" + std::string(kPosition) + "\n" + std::string(kVelocity) + "\n";
}

// `rows` has to end with its own newline, otherwise "$$EOE" would be glued to the last row's line.
std::string table(std::string_view rows) { return "header\n$$SOE\n" + std::string(rows) + "$$EOE\ntrailer\n"; }

struct RealTable {
  const char* file;
  std::size_t rows;
  const char* first_timestamp;
  const char* last_timestamp;
  double first_x;
  double last_vz;
};

TEST(VectorTable, ReadsRealTables) {
  // The row counts follow from the time span with both ends included: 24 hours in hourly steps
  // give 25 rows, and 41 days 14.5 hours in 10-minute steps give 5991 steps, hence 5992 rows.
  const RealTable cases[] = {
      {"derived/earth_helio_1h_vec2.txt", 25, "2022-09-01T13:29:12.816Z", "2022-09-02T13:29:12.816Z",
       1.407576668551506E+08, -3.644936119613362E-04},
      {"derived/moon_geo_10min_vec2.txt", 5992, "2023-07-14T09:28:50.816Z", "2023-08-24T23:58:50.816Z",
       1.131960639780669E+05, -1.819374026031386E-01},
      {"derived/artemis1_geo_1h_vec2.txt", 912, "2022-09-03T18:25:50.816Z", "2022-10-11T17:25:50.816Z",
       -5.198924852916022E+03, 4.247839844015166E+00},
      {"derived/l2_helio_1d_vec2_crlf.txt", 1462, "2017-12-31T23:58:50.816Z", "2021-12-31T23:58:50.816Z",
       -2.646138583089897E+07, -2.169719627485964E+00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto points = parse_horizons_vectors(read_testdata("horizons", c.file), "probe");
    // Has to stop the test on failure, because the lines below dereference `points`; the size
    // check next does the same for `front()` and `back()` on an empty vector.
    ASSERT_TRUE(points) << error_text(points);
    ASSERT_EQ(points->size(), c.rows);
    EXPECT_EQ(time::format_rfc3339(points->front().timestamp), c.first_timestamp);
    EXPECT_EQ(time::format_rfc3339(points->back().timestamp), c.last_timestamp);
    // Exact comparison is intended: the literal carries the same digits as the table, so a
    // correctly rounded parse gives the identical double and any lost precision shows.
    EXPECT_EQ(points->front().x, c.first_x);
    EXPECT_EQ(points->back().vz, c.last_vz);
    // Assertions that end the test are used in this loop so that one systematic mistake reports a
    // single row rather than thousands.
    for (const auto& point : *points) {
      ASSERT_EQ(point.series_key, "probe");
      ASSERT_EQ(point.distance_earth_km, 0.0);
      ASSERT_FALSE(point.distance_target_km);
      ASSERT_FALSE(point.acceleration_km_s2);
      // Tolerates a few units in the last place, so the parser need not compute the length with
      // the same `hypot` call.
      ASSERT_DOUBLE_EQ(point.speed_km_s, std::hypot(point.vx, point.vy, point.vz));
    }
  }
}

// Compares all six components, since two swapped axes would leave the speed unchanged and could
// slip past a check of only the first x and last vz.
TEST(VectorTable, FirstRowOfEarthTableHasAllValues) {
  const auto points = parse_horizons_vectors(read_testdata("horizons", "derived/earth_helio_1h_vec2.txt"), "earth");
  ASSERT_TRUE(points) << error_text(points);
  const TrajectoryPoint& first = points->front();
  EXPECT_EQ(first.x, 1.407576668551506E+08);
  EXPECT_EQ(first.y, -5.460807404900707E+07);
  EXPECT_EQ(first.z, 1.970110800258815E+03);
  EXPECT_EQ(first.vx, 1.028214858494974E+01);
  EXPECT_EQ(first.vy, 2.766822650832448E+01);
  EXPECT_EQ(first.vz, -3.464561280672740E-04);
}

TEST(VectorTable, RealTextsWithoutUsableTableGiveTheirErrors) {
  const struct {
    const char* file;
    const char* display;
  } cases[] = {
      {"artemis2_geo_1min_vec2_nolabels.txt",
       "Failed to parse Horizons response: Missing label 'X ' in:   -2.460259791031141E+04 "
       "-1.292928212541314E+04 -7.037263717819866E+03"},
      // Four-line rows: the second group starts with the LT line.
      {"earth_helio_1h_vec3_labels.txt",
       "Failed to parse Horizons response: No 'A.D.' in date line:  LT= 5.036128851695737E+02 "
       "RG= 1.509793447254582E+08 RR=-4.213643773193460E-01"},
      {"error_batvar_tlist.txt", "Failed to parse Horizons response: Missing $$SOE marker"},
      {"error_multiple_targets_mars.txt", "Failed to parse Horizons response: Missing $$SOE marker"},
      {"voyager1_objdata_envelope.result.txt", "Failed to parse Horizons response: Missing $$SOE marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(error_text(parse_horizons_vectors(read_testdata("horizons", c.file), "probe")), c.display);
  }
}

// The CSV line does contain "A.D.", so it gets past that check and fails one step later:
// everything after the marker is taken as the date, and the comma-separated rest of the line ends
// up in the message. That is why only the start of the text is compared.
TEST(VectorTable, CsvRowIsNotADate) {
  const auto result = parse_horizons_vectors(read_testdata("horizons", "ceres_helio_10d_vec3_csv_au.txt"), "ceres");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Parse);
  EXPECT_TRUE(result.error().text().starts_with("Date parse error '2022-Jun-10 00:00:00.0000, -8.354726583796999E-01,"))
      << result.error().text();
}

TEST(VectorTable, EmptyTableGivesNoSamplesAndLogsTheCount) {
  // Must exist before the parse, as it can only hold records logged during its lifetime.
  log::Capture capture;
  const auto points = parse_horizons_vectors("header\n$$SOE\n$$EOE\n", "artemis-2");
  ASSERT_TRUE(points) << error_text(points);
  EXPECT_TRUE(points->empty());
  EXPECT_TRUE(capture.contains(log::Level::info, "zenvara_core::horizons", "Parsed 0 trajectory points for artemis-2"));
}

TEST(VectorTable, IncompleteLastRowIsIgnoredAndBlankLinesSkipped) {
  log::Capture capture;
  // Seven lines remain once blank ones are dropped: two full groups of three and a lone date. The
  // leftover is discarded without an error.
  const std::string rows = row() + "\n   \n" + row() + "\n" + std::string(kDate) + "\n";
  const auto points = parse_horizons_vectors(table(rows), "m");
  ASSERT_TRUE(points) << error_text(points);
  EXPECT_EQ(points->size(), 2u);
  // Comparing the whole list also shows that the dropped row adds no message of its own.
  EXPECT_EQ(capture.messages("zenvara_core::horizons"), std::vector<std::string>{"Parsed 2 trajectory points for m"});
}

TEST(VectorTable, CrlfLineEndsParseLikeLf) {
  // The empty line between the rows matters: with CRLF it becomes a lone "\r", which must still
  // count as blank or the groups of three would shift.
  const std::string lf = table(row() + "\n" + row());
  std::string crlf;
  for (const char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto from_lf = parse_horizons_vectors(lf, "m");
  const auto from_crlf = parse_horizons_vectors(crlf, "m");
  ASSERT_TRUE(from_lf && from_crlf) << error_text(from_crlf);
  EXPECT_EQ(*from_lf, *from_crlf);
}

TEST(VectorTable, TdbDateBecomesUtcEndingIn816) {
  const auto points = parse_horizons_vectors(table(row()), "m");
  ASSERT_TRUE(points) << error_text(points);
  // TDB is ahead of UTC by 69.184 s at this date (37 leap seconds plus 32.184 s), so 12:01:09.000
  // becomes 11:59:59.816.
  EXPECT_EQ(time::format_rfc3339(points->front().timestamp), "2026-04-02T11:59:59.816Z");
  EXPECT_EQ(points->front().x, -2.633411102738380E+05);
  EXPECT_EQ(points->front().vz, -2.218000000000000E-02);
}

// The number before "=" is the same in every case while the results differ, so the time comes from
// the calendar text alone. Fractions are cut after nine digits: 09.1234567891 is read as
// 09.123456789, and less 69.184 s that gives 11:59:59.939456789.
TEST(VectorTable, DateLines) {
  const struct {
    std::string_view date_line;
    std::string_view timestamp_or_error;
  } cases[] = {
      {"2461133.0 = A.D. 2026-APR-02 12:01:09", "2026-04-02T11:59:59.816Z"},
      {"2461133.0 = A.D. 2026-apr-02 12:01:09.5 TDBTDB", "2026-04-02T12:00:00.316Z"},
      {"2461133.0 = A.D. 2026-Apr-02 12:01:09.1234567891 TDB", "2026-04-02T11:59:59.939456789Z"},
      {"2461133.0 = A.D.   2026-Apr-02 12:01:09 TDB", "2026-04-02T11:59:59.816Z"},
      {"2461133.0 = A.D. 2026-04-02 12:01:09.0000 TDB",
       "Date parse error '2026-04-02 12:01:09.0000': input contains invalid characters"},
      {"2461133.0 = A.D. 2026-Feb-30 12:01:09 TDB", "Date parse error '2026-Feb-30 12:01:09': input is out of range"},
      {"2461133.0 = A.D. 2026-Apr-02 24:00:00 TDB", "Date parse error '2026-Apr-02 24:00:00': input is out of range"},
      {"2461133.0 = A.D. 2026-Apr-02 12:01:09. TDB", "Date parse error '2026-Apr-02 12:01:09.': premature end of input"},
      {"2461133.0 = A.D. 2026-Apr-02 12:01 TDB", "Date parse error '2026-Apr-02 12:01': premature end of input"},
      {"2461133.0 = A.D. 2026-Apr-02 12:01:09 UTC", "Date parse error '2026-Apr-02 12:01:09 UTC': trailing input"},
      {"2461133.0 = 2026-Apr-02 12:01:09 TDB", "No 'A.D.' in date line: 2461133.0 = 2026-Apr-02 12:01:09 TDB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date_line);
    const auto points = parse_horizons_vectors(table(row(c.date_line)), "m");
    // Folds both outcomes into one string so a single table can list timestamps and errors; it
    // takes `text()`, hence the expected messages have no prefix.
    const std::string got = points ? time::format_rfc3339(points->front().timestamp) : points.error().text();
    EXPECT_EQ(got, c.timestamp_or_error);
  }
}

TEST(VectorTable, MissingLabelNamesTheWholeLine) {
  // "Z=" has no space, so the two-character label "Z " is not found although X and Y are. The
  // leading space must survive in the message.
  const std::string line = " X =-2.6E+05 Y = 1.3E+05 Z=5.7E+03";
  const auto points = parse_horizons_vectors(table(std::string(kDate) + "\n" + line + "\n" + std::string(kVelocity) + "\n"), "m");
  EXPECT_EQ(error_text(points), "Failed to parse Horizons response: Missing label 'Z ' in: " + line);
}

TEST(VectorTable, BadRowFailsTheWholeParse) {
  const std::string bad_velocity = " VX= 1.0D+00 VY= 2.0 VZ= 3.0";
  // The first row is valid, yet the caller gets only the error and no partial samples.
  const auto points =
      parse_horizons_vectors(table(row() + std::string(kDate) + "\n" + std::string(kPosition) + "\n" + bad_velocity + "\n"), "m");
  EXPECT_EQ(error_text(points), "Failed to parse Horizons response: Float parse error '1.0D+00': invalid float literal");
}

TEST(VectorTable, TextWithoutTableReportsTheFirstErrorLine) {
  const std::string text =
      "API VERSION: 1.2\nAPI SOURCE: NASA/JPL Horizons API\n  INPUT ERROR: bad STEP_SIZE  \r\n\n"
      " No ephemeris for target \"Orion\" prior to A.D. 2022-NOV-16 06:29:37.0000 TDB\n";
  const auto points = parse_horizons_vectors(text, "m");
  ASSERT_FALSE(points);
  EXPECT_EQ(points.error().kind(), HorizonsError::Kind::Api);
  // The earliest line in the text wins, whichever phrase it holds, and its surrounding spaces and
  // "\r" are trimmed.
  EXPECT_EQ(points.error().text(), "INPUT ERROR: bad STEP_SIZE");
}

TEST(VectorTable, MarkerErrors) {
  const struct {
    std::string_view text;
    std::string_view display;
  } cases[] = {
      {"", "Failed to parse Horizons response: Missing $$SOE marker"},
      {"no table here\nno ephemeris (lower case is not an error line)\n",
       "Failed to parse Horizons response: Missing $$SOE marker"},
      {"Cannot find body 12345\n", "Horizons API returned an error: Cannot find body 12345"},
      // An error line does not matter once a table starts.
      {"$$SOE\nNo ephemeris\n", "Failed to parse Horizons response: Missing $$EOE marker"},
      {"$$EOE\n$$SOE\n", "Failed to parse Horizons response: Missing $$EOE marker"},
  };
  // The end marker counts only after the start marker, so a "$$EOE" placed before "$$SOE" is
  // reported as missing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_text(parse_horizons_vectors(c.text, "m")), c.display);
  }
}

TEST(LabeledValue, ReadsNumbers) {
  const struct {
    std::string_view line;
    std::string_view label;
    double value;
  } cases[] = {
      {" X =-2.6E+05 Y = 1.3E+05", "X ", -2.6E+05},
      {" X =-2.6E+05 Y = 1.3E+05", "Y ", 1.3E+05},
      {" VX= 1.5e-3 VY=2", "VX", 1.5e-3},
      {" VX= 1.5e-3 VY=2", "VY", 2.0},
      {"X 42", "X ", 42.0},
      {"X = +7.25", "X ", 7.25},
      {"X = .5", "X ", 0.5},
      {"X = 5.", "X ", 5.0},
      {"X = INF", "X ", INFINITY},
      {"X = -Infinity", "X ", -INFINITY},
      {"X = 1e400", "X ", INFINITY},
      {"X = -1e-400", "X ", -0.0},
      {"X =\t3\tY", "X ", 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto value = extract_labeled_value(c.line, c.label);
    ASSERT_TRUE(value) << value.error().display();
    EXPECT_EQ(*value, c.value);
    // -0.0 equals 0.0, so only the sign bit shows that the underflowing -1e-400 kept its sign.
    // Overflow is likewise no error: 1e400 becomes infinity.
    EXPECT_EQ(std::signbit(*value), std::signbit(c.value));
  }
  // NaN is unequal even to itself and cannot go through the comparison in the table above.
  for (const std::string_view line : {"X = nan", "X = -NaN", "X = +nAn"}) {
    const auto value = extract_labeled_value(line, "X ");
    ASSERT_TRUE(value) << line;
    EXPECT_TRUE(std::isnan(*value)) << line;
  }
}

// The whole token must be a number: "1,5" is refused rather than read as 1. The "No value" message
// is the label followed by "=", which is why "X " yields 'X =' and "VX" yields 'VX='.
TEST(LabeledValue, RefusesWhatIsNotANumber) {
  const struct {
    std::string_view line;
    std::string_view label;
    std::string_view error;
  } cases[] = {
      {"X = 1.0D+05", "X ", "Float parse error '1.0D+05': invalid float literal"},
      {"X = 1.0e", "X ", "Float parse error '1.0e': invalid float literal"},
      {"X = nan(1)", "X ", "Float parse error 'nan(1)': invalid float literal"},
      {"X = +-1", "X ", "Float parse error '+-1': invalid float literal"},
      {"X = 0x10", "X ", "Float parse error '0x10': invalid float literal"},
      {"X = 1,5", "X ", "Float parse error '1,5': invalid float literal"},
      {"X = infinit", "X ", "Float parse error 'infinit': invalid float literal"},
      {"X =   ", "X ", "No value after 'X =' in: X =   "},
      {"VX=", "VX", "No value after 'VX=' in: VX="},
      {"VY= 1", "VX", "Missing label 'VX' in: VY= 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto value = extract_labeled_value(c.line, c.label);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind(), HorizonsError::Kind::Parse);
    EXPECT_EQ(value.error().text(), c.error);
  }
}

TrajectoryPoint sample(time::Instant timestamp, double speed_km_s) {
  TrajectoryPoint point;
  point.timestamp = timestamp;
  point.speed_km_s = speed_km_s;
  return point;
}

TEST(Acceleration, IsChangeOfSpeedPerWholeSecond) {
  const time::Instant t0 = time::Instant{} + std::chrono::days{20'000};
  // The steps are 60 s, 1.9 s and -1.9 s, the last one running backwards. They give 0.6/60 = 0.01,
  // 0.1/1 = 0.1 and -0.2/-1 = 0.2.
  std::vector<TrajectoryPoint> points = {sample(t0, 1.0), sample(t0 + seconds{60}, 1.6),
                                         sample(t0 + seconds{60} + std::chrono::milliseconds{1'900}, 1.7),
                                         sample(t0 + seconds{60}, 1.5)};
  compute_acceleration(points);
  EXPECT_FALSE(points[0].acceleration_km_s2);
  ASSERT_TRUE(points[1].acceleration_km_s2);
  EXPECT_DOUBLE_EQ(*points[1].acceleration_km_s2, 0.01);
  ASSERT_TRUE(points[2].acceleration_km_s2);  // 1.9 s counts as 1 s
  // 1.7 - 1.6 is off by about 1e-16, more than the four units in the last place that
  // `EXPECT_DOUBLE_EQ` accepts at 0.1.
  EXPECT_NEAR(*points[2].acceleration_km_s2, 0.1, 1e-12);
  ASSERT_TRUE(points[3].acceleration_km_s2);  // -1.9 s counts as -1 s
  // Rounding down instead of toward zero would divide by -2 and give 0.1.
  EXPECT_NEAR(*points[3].acceleration_km_s2, 0.2, 1e-12);
}

TEST(Acceleration, LessThanAWholeSecondLeavesNone) {
  const time::Instant t0 = time::Instant{} + std::chrono::days{20'000};
  // Half a second truncates to 0, and dividing by it would store infinity, so the field stays
  // unset.
  std::vector<TrajectoryPoint> points = {sample(t0, 1.0), sample(t0 + std::chrono::milliseconds{500}, 2.0)};
  compute_acceleration(points);
  EXPECT_FALSE(points[0].acceleration_km_s2);
  EXPECT_FALSE(points[1].acceleration_km_s2);

  std::vector<TrajectoryPoint> one = {sample(t0, 1.0)};
  compute_acceleration(one);
  EXPECT_FALSE(one[0].acceleration_km_s2);
  // An empty span has no first sample, so the loop over neighbours must cope with size 0.
  compute_acceleration({});
}

TEST(VectorTable, CopiesNoTextPerRow) {
#if !ORBELIN_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "allocations are not counted under a sanitizer";
#else
  const std::string text = read_testdata("horizons", "derived/moon_geo_10min_vec2.txt");
  // Read after the file is loaded, so the buffer for the text is not counted.
  const std::size_t before = allocation_count;
  // A short id fits in the string itself, so any allocation per row would
  // show up in thousands.
  const auto points = parse_horizons_vectors(text, "moon");
  // Taken before the assertions, which may allocate themselves.
  const std::size_t allocations = allocation_count - before;
  ASSERT_TRUE(points) << error_text(points);
  ASSERT_EQ(points->size(), 5992u);
  // Leaves room for the storage of the sample vector and the log message, while one allocation per
  // row would reach at least 5992.
  EXPECT_LT(allocations, 16u);
#endif
}

}  // namespace
}  // namespace zenvara_core::horizons
