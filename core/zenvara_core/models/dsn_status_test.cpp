/*
 * Checks the JSON text that to_json gives for a DSN snapshot and that write_json gives for a
 * single contact. The tests build the values by hand and compare the result as text, so key order,
 * number form and date form are pinned along with the values. Empty lists, unset optionals,
 * extreme integers, non-finite numbers and the indented layout each have a test.
 */
#include "zenvara_core/models/dsn_status.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zenvara_core::models {
namespace {

using namespace std::chrono_literals;

// The count is milliseconds since the Unix epoch: 1'700'000'000'123 is written as
// 2023-11-14T22:13:20.123Z.
time::Instant at_ms(std::int64_t ms) { return time::Instant{std::chrono::milliseconds(ms)}; }

TEST(DsnStatusJson, EmptySnapshotHasEmptyStationsArray) {
  const DsnStatus status{at_ms(1'770'497'799'000), {}};
  EXPECT_EQ(to_json(status), R"({"timestamp":"2026-02-07T20:56:39Z","stations":[]})");
}

TEST(DsnStatusJson, StationWithoutEntriesHasEmptyDishesArray) {
  const DsnStatus status{at_ms(1'700'000'000'123), {DsnStation{"xyz", "xyz", {}}}};
  EXPECT_EQ(to_json(status),
            R"({"timestamp":"2023-11-14T22:13:20.123Z","stations":[{"id":"xyz","name":"xyz","dishes":[]}]})");
}

TEST(DsnStatusJson, IdleDishWritesEveryKeyWithNulls) {
  DsnContact idle;
  idle.timestamp = at_ms(1'670'419'133'000);
  idle.station = "mdscc";
  idle.station_name = "Madrid";
  idle.dish = "DSS53";
  // A float must be printed from its own shortest digits. Widened to double first, 123.4567f would
  // come out as about 123.456703.
  idle.azimuth = 123.4567f;
  idle.elevation = 90.0f;
  json::Writer out;
  write_json(out, idle);
  EXPECT_EQ(out.text(),
            R"({"timestamp":"2022-12-07T13:18:53Z","station":"mdscc","station_name":"Madrid","dish":"DSS53",)"
            R"("target":null,"band":null,"uplink_rate_bps":null,"downlink_rate_bps":null,)"
            R"("signal_power_dbm":null,"range_km":null,"rtlt_seconds":null,"azimuth":123.4567,"elevation":90})");
}

TEST(DsnStatusJson, ContactFiguresKeepTheirTypes) {
  DsnContact contact;
  // The added 250 microseconds stretch the fraction to six digits, .000250, where a whole number
  // of milliseconds takes three.
  contact.timestamp = at_ms(1'670'419'133'000) + 250us;
  contact.station = "cdscc";
  contact.station_name = "Canberra";
  contact.dish = "DSS43";
  contact.target = "VGR2";
  contact.band = "X";
  contact.uplink_rate_bps = 16;
  // 2^64 - 1 has to stay an unsigned integer up to the text; a detour through double would round
  // it to 18446744073709551616.
  contact.downlink_rate_bps = std::numeric_limits<std::uint64_t>::max();
  contact.signal_power_dbm = -156.2618;
  contact.range_km = 1.984e10;
  contact.rtlt_seconds = 132300.0;
  contact.azimuth = 207.0f;
  contact.elevation = 15.51f;
  json::Writer out;
  write_json(out, contact);
  EXPECT_EQ(out.text(),
            R"({"timestamp":"2022-12-07T13:18:53.000250Z","station":"cdscc","station_name":"Canberra",)"
            R"("dish":"DSS43","target":"VGR2","band":"X","uplink_rate_bps":16,)"
            R"("downlink_rate_bps":18446744073709551615,"signal_power_dbm":-156.2618,)"
            R"("range_km":1.984e+10,"rtlt_seconds":132300,"azimuth":207,"elevation":15.51})");
}

TEST(DsnStatusJson, NonFiniteNumbersAreNull) {
  DsnContact contact;
  contact.target = "X";
  contact.signal_power_dbm = -std::numeric_limits<double>::infinity();
  contact.range_km = std::numeric_limits<double>::infinity();
  contact.rtlt_seconds = std::nan("");
  contact.azimuth = std::nanf("");
  contact.elevation = -std::numeric_limits<float>::infinity();
  json::Writer out;
  write_json(out, contact);
  // JSON has no form for infinity or NaN, so null stands in. The fragment runs to the closing
  // brace, which also fixes these five keys as the last ones; what comes before them is not
  // compared.
  EXPECT_NE(out.text().find(R"("signal_power_dbm":null,"range_km":null,"rtlt_seconds":null,)"
                            R"("azimuth":null,"elevation":null})"),
            std::string::npos)
      << out.text();
}

TEST(DsnStatusJson, IndentedFormNestsStationsAndDishes) {
  DsnContact contact;
  contact.timestamp = at_ms(1'770'497'799'000);
  contact.dish = "DSS14";
  const DsnStatus status{at_ms(1'770'497'799'000), {DsnStation{"gdscc", "Goldstone", {contact}}}};
  const std::string text = to_json(status, 2);
  EXPECT_TRUE(text.starts_with(
      "{\n  \"timestamp\": \"2026-02-07T20:56:39Z\",\n  \"stations\": [\n    {\n      \"id\": \"gdscc\","))
      << text;
  // Two spaces a level: the key "dishes" sits three levels deep at six spaces, and the keys of a
  // contact five levels deep at ten.
  EXPECT_NE(text.find("\n      \"dishes\": [\n        {\n          \"timestamp\""), std::string::npos) << text;
}

}  // namespace
}  // namespace zenvara_core::models
