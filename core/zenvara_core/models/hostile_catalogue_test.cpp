// Catalogues built to hurt: dates beyond the instants, texts and lists far
// beyond any real catalogue. Each is refused whole with an error that names
// the field and the bound, and the reader holds little more than the text.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/allocation_meter.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::models {
namespace {

using testing::AllocationMeter;

// One mission with `fields` (a JSON fragment of keys) in place of its own.
std::string mission(std::string_view id = R"("m1")", std::string_view launch = R"("2026-04-01T22:35:12Z")",
                    std::string_view end = "null", std::string_view crew = "[]",
                    std::string_view milestones = "[]") {
  // Doubled braces are fmt's escape for one literal brace. The arguments go in raw, so a text must
  // bring its own quotes, as R"("m1")" does. Error columns in the tests depend on this exact
  // layout: changing the length of a key or value moves the columns after it.
  return fmt::format(
      R"({{"id":{},"name":"N","agency":"A","spacecraft":"S","naif_id":-31,"dsn_target_name":"T","status":"active",)"
      R"("mission_type":"flyby","launch_date":{},"launch_vehicle":"V","launch_site":"L","destination":"D",)"
      R"("end_date":{},"description":"d","image_url":null,"info_url":null,"reference_frame":"sun_centered",)"
      R"("crew":{},"milestones":{}}})",
      id, launch, end, crew, milestones);
}

// Joins without spaces, so item k (from 0) starts k * (item.size() + 1) characters after the
// first. A count of 0 gives "[]".
std::string list_of(std::string_view item, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  return out + "]";
}

// The two quotes come on top of `bytes`, so quoted(128) is 130 characters long but holds a text of
// exactly 128 bytes.
std::string quoted(std::size_t bytes, char c = 'x') { return "\"" + std::string(bytes, c) + "\""; }

constexpr std::string_view kCrew =
    R"({"name":"A","role":"R","agency":"A","nationality":"N","bio":"b","image_url":null})";
constexpr std::string_view kMilestone = R"({"name":"M","description":"d","status":"upcoming","notify":false})";

// The expected columns follow from the fixed lengths. A crew object is 81 characters and the first
// starts at column 333, so the 101st starts at 333 + 100 * 82 = 8533. The 501st milestone starts
// at 349 + 500 * 66 = 33349, and the 1,001st mission at 2 + 1000 * 350 = 350002. The position
// reported is thus the first object beyond the bound.
TEST(HostileCatalogue, RefusedWithTheFieldAndTheBound) {
  // Taken from the time library's own constant, so rewording that message does not break the cases
  // here.
  const std::string range(time::kOutOfRangeText);
  const struct {
    const char* what;
    std::string text;
    std::string error;  // empty: it reads
    std::size_t peak_limit_bytes;
  } cases[] = {
      {"year 0000", "[" + mission(R"("m1")", R"("0000-01-01T00:00:00Z")") + "]",
       R"(Mission field "launch_date": invalid RFC 3339 date-time "0000-01-01T00:00:00Z": )" + range +
           " at line 1 column 145",
       64 * 1024},
      {"year 1677", "[" + mission(R"("m1")", R"("1677-01-01T00:00:00Z")") + "]",
       R"(Mission field "launch_date": invalid RFC 3339 date-time "1677-01-01T00:00:00Z": )" + range +
           " at line 1 column 145",
       64 * 1024},
      {"year 1678", "[" + mission(R"("m1")", R"("1678-01-01T00:00:00Z")") + "]", "", 64 * 1024},
      {"year 2261", "[" + mission(R"("m1")", R"("2261-12-31T23:59:59Z")") + "]", "", 64 * 1024},
      {"year 2262 past the last instant", "[" + mission(R"("m1")", R"("2026-04-01T22:35:12Z")", R"("2262-12-31T00:00:00Z")") + "]",
       R"(Mission field "end_date": invalid RFC 3339 date-time "2262-12-31T00:00:00Z": )" + range +
           " at line 1 column 236",
       64 * 1024},
      {"year 9999", "[" + mission(R"("m1")", R"("2026-04-01T22:35:12Z")", R"("9999-12-31T23:59:59Z")") + "]",
       R"(Mission field "end_date": invalid RFC 3339 date-time "9999-12-31T23:59:59Z": )" + range +
           " at line 1 column 236",
       64 * 1024},
      {"leap second", "[" + mission(R"("m1")", R"("2016-12-31T23:59:60Z")") + "]", "", 64 * 1024},
      {"200 KB id", "[" + mission(quoted(200'000)) + "]",
       R"(Mission field "id": a text of 200000 bytes is longer than the limit of 128 bytes at line 1 column 8)",
       1024 * 1024},
      {"id of 128 bytes", "[" + mission(quoted(128)) + "]", "", 64 * 1024},
      {"20 KB description",
       "[" + std::string(R"({"description":)") + quoted(20'000) + "," + mission().substr(1) + "]",
       R"(Mission field "description": a text of 20000 bytes is longer than the limit of 16384 bytes at line 1 column 17)",
       256 * 1024},
      {"101 crew", "[" + mission(R"("m1")", R"("2026-04-01T22:35:12Z")", "null", list_of(kCrew, 101)) + "]",
       R"(Mission field "crew": more than 100 CrewMember objects at line 1 column 8533)", 256 * 1024},
      {"501 milestones",
       "[" + mission(R"("m1")", R"("2026-04-01T22:35:12Z")", "null", "[]", list_of(kMilestone, 501)) + "]",
       R"(Mission field "milestones": more than 500 Milestone objects at line 1 column 33349)", 512 * 1024},
      {"1,001 missions", list_of(mission(), 1'001), "more than 1000 Mission objects at line 1 column 350002",
       4 * 1024 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created after the case's text has been built and right before the read, so that the peak
    // reflects the reader's work and not the test data.
    AllocationMeter meter;
    const auto read = read_catalogue(c.text);
    // Taken before the checks below, whose message formatting allocates too.
    const std::size_t peak = meter.peak_bytes();
    if (c.error.empty()) {
      EXPECT_TRUE(read) << read.error().text;
    } else {
      // A failed ASSERT leaves the whole test, so the remaining cases are not run; error() may be
      // called only when there is no value.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, c.error);
    }
    // The reader's padded copy of the text and simdjson's index of it grow
    // with the text; beyond that only what is kept.
    if (AllocationMeter::kMeasures) {
      // For the 200 KB id the text is 200,349 bytes, so the bound is 6 * 200,349 + 1,048,576 =
      // 2,250,670 bytes.
      EXPECT_LE(peak, 6 * c.text.size() + c.peak_limit_bytes) << peak << " bytes for a text of " << c.text.size();
    }
  }
}

TEST(HostileCatalogue, LongEnumerationTextIsQuotedCut) {
  std::string text = "[" + mission() + "]";
  // The 8 covers "active" with its two quotes; the replacement brings quotes of its own, so the
  // document stays well-formed JSON.
  text.replace(text.find(R"("active")"), 8, quoted(5'000'000));
  const auto read = read_catalogue(text);
  ASSERT_FALSE(read);
  // The message gives the length and the limit but none of the five million characters, so the
  // error stays short however long the input is.
  EXPECT_EQ(read.error().text,
            R"(Mission field "status": a text of 5000000 bytes is longer than the limit of 64 bytes at line 1 column 99)");
}

}  // namespace
}  // namespace zenvara_core::models
