// The Horizons answer: its JSON envelope, and the vector table inside (or a
// bare result text). An envelope the reader accepts, written back and read
// again, holds the same texts; a table it accepts, written back in Horizons'
// layout and read again, gives the same samples.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/horizons/tdb_date.hpp"
#include "zenvara_core/horizons/vector_table.hpp"
#include "zenvara_core/json/writer.hpp"

namespace {

using namespace zenvara_core;

// NaN compares unequal to itself, so without the second clause a NaN component that came back as
// NaN would count as a difference. A plain comparison also lets 0.0 match -0.0.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// With no format or precision given, to_chars writes the shortest text that parses back to exactly
// the same double, which is what lets the table check compare values without a tolerance. That
// text is far shorter than 64 characters, so the buffer cannot run out.
std::string number(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The samples carry UTC while the table is labelled TDB, so the offset is added here before
// writing; leaving it out would shift the row times on the second read.
std::string tdb_date(time::Instant utc) {
  const auto tdb = time::checked_add(utc, horizons::kTdbMinusUtc);
  orbelin_fuzz::check(tdb.has_value(), "a sample's TDB time exists");
  // Fixed English names, indexed by month number minus one.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto [date, time_of_day] = time::calendar_parts(*tdb);
  // The subsecond count is padded to nine digits, so 5000000 is written as .005000000; without the
  // padding its leading zeros would vanish and the fraction would change.
  return fmt::format("{:04}-{}-{:02} {:02}:{:02}:{:02}.{:09}", static_cast<int>(date.year()),
                     kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<unsigned>(date.day()),
                     time_of_day.hours().count(), time_of_day.minutes().count(), time_of_day.seconds().count(),
                     time_of_day.subseconds().count());
}

// A refused text is not a finding, as arbitrary input is mostly no table. The properties start
// once a first read has succeeded.
void check_table(std::string_view result) {
  const auto points = horizons::parse_horizons_vectors(result, "fuzz");
  if (!points) return;
  std::string table = "$$SOE\n";
  for (const auto& p : *points) {
    // The Julian day is the same in each row, so row times can only come back right if the reader
    // takes them from the calendar date.
    table += fmt::format("2461133.0 = A.D. {} TDB\n X ={} Y ={} Z ={}\n VX={} VY={} VZ={}\n", tdb_date(p.timestamp),
                         number(p.x), number(p.y), number(p.z), number(p.vx), number(p.vy), number(p.vz));
  }
  table += "$$EOE\n";
  const auto again = horizons::parse_horizons_vectors(table, "fuzz");
  orbelin_fuzz::check(again.has_value(), "a written table reads back");
  // The counts are compared before the loop because it indexes both lists with one counter; a
  // mismatch aborts here.
  orbelin_fuzz::check(again->size() == points->size(), "a written table has as many rows");
  for (std::size_t i = 0; i < points->size(); ++i) {
    const auto& a = (*points)[i];
    const auto& b = (*again)[i];
    orbelin_fuzz::check(a.timestamp == b.timestamp, "a row's time reads back the same");
    orbelin_fuzz::check(same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && same(a.vx, b.vx) && same(a.vy, b.vy) &&
                            same(a.vz, b.vz),
                        "a row's vector reads back the same");
  }
  // The client's steps after the table, on hostile rows too.
  auto filled = *points;
  // This runs on a copy, since points is const. Its result is not compared, so it has only to
  // finish without crashing.
  horizons::compute_acceleration(filled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto response = horizons::parse_horizons_response(text);
  // Input that is no envelope is tried as a bare table, so the fuzzer can reach the table reader
  // without first building valid JSON.
  if (!response) {
    check_table(text);
    return 0;
  }
  json::Writer writer;
  writer.begin_object();
  // Both keys are written even when a text is absent, so an absent text must come back as absent
  // for the comparison below to hold.
  writer.key("message").optional_string(response->message);
  writer.key("result").optional_string(response->result);
  writer.end_object();
  const auto again = horizons::parse_horizons_response(writer.text());
  orbelin_fuzz::check(again.has_value(), "a written envelope reads back");
  orbelin_fuzz::check(again->result == response->result && again->message == response->message,
                      "a written envelope holds the same texts");
  if (response->result) check_table(*response->result);
  return 0;
}
