/*
 * Turns a raw query string into a complete HTTP answer: a vector table, a text saying that the
 * ephemeris does not reach that far, or a refusal. The query goes through read_vector_request and
 * then row_times, and a failure in either becomes a status 400 message. A request that passes is
 * held against the span of its target body and then rendered with one ephemeris state per row
 * time. Request and row times are TDB while the ephemeris is asked in UTC, so the offset comes off
 * where the rows are written. Nothing is kept between calls, and the clock reading for the banner
 * is passed in.
 */
#include "standin/horizons_answer.hpp"

#include <array>

#include <fmt/format.h>

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace standin {
namespace {

using zenvara_core::time::Instant;

constexpr std::string_view kRule = "*******************************************************************************\n";
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because weekday::c_encoding() counts from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The key tells a reader what it holds, "result" for a text or "message" for a refusal. The first
// end_object closes the signature, the second the envelope.
std::string envelope(std::string_view key, std::string_view text) {
  zenvara_core::json::Writer w;
  w.begin_object().key(key).string(text);
  w.key("signature").begin_object().key("source").string("Orbelin stand-in for the Horizons API").key("version").string("1.2");
  w.end_object().end_object();
  return w.take();
}

Answer refusal(bool json, std::string_view message) {
  if (!json) return {400, "text/plain", std::string(message) + "\n"};
  return {400, "application/json", envelope("message", message)};
}

// "Mon Dec 14 05:13:29 2026", as the banner of a real answer writes it.
std::string banner_time(Instant now_utc) {
  const auto day = std::chrono::floor<std::chrono::days>(now_utc);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(now_utc - day)};
  return fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", kWeekdayNames[std::chrono::weekday(day).c_encoding()],
                     kMonthNames[static_cast<unsigned>(ymd.month()) - 1], static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count(), static_cast<int>(ymd.year()));
}

std::string header(const VectorRequest& request, const Ephemeris& ephemeris, Instant now_utc) {
  std::string out;
  out += kRule;
  out += fmt::format("Ephemeris / API_USER {} Orbelin stand-in / Horizons\n", banner_time(now_utc));
  out += kRule;
  // Name and id are joined first and padded as one piece to 33 columns, which keeps the source
  // notes aligned. A longer name pushes its note to the right and is not cut.
  out += fmt::format("Target body name: {:<33}{{source: orbelin-standin}}\n",
                     fmt::format("{} ({})", ephemeris.body_name(request.body), request.body));
  out += fmt::format("Center body name: {:<33}{{source: orbelin-standin}}\n",
                     fmt::format("{} ({})", ephemeris.body_name(request.centre), request.centre));
  out += "Center-site name: BODY CENTER\n";
  out += kRule;
  return out;
}

}  // namespace

// Flooring to the day keeps the time of day non-negative, also for instants before 1970. Fractions
// are cut, not rounded, so 59.99996 s prints as 59.9999 and cannot carry into the next minute.
std::string format_table_date(Instant instant, bool upper_case_month) {
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day ymd{day};
  const auto since_midnight = instant - day;
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(since_midnight)};
  // One ten-thousandth of a second is 100'000 ns, so a remainder of 250'000'000 ns prints as
  // .2500.
  const auto ten_thousandths = (since_midnight % std::chrono::seconds(1)).count() / 100'000;
  const std::string_view name = kMonthNames[static_cast<unsigned>(ymd.month()) - 1];
  const std::string month = upper_case_month ? zenvara_core::text::ascii_upper(name) : std::string(name);
  return fmt::format("{:04}-{}-{:02} {:02}:{:02}:{:02}.{:04}", static_cast<int>(ymd.year()), month,
                     static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                     ten_thousandths);
}

// Divides by the nanoseconds in a day. 2026-04-02 10:00 lies 20545.41666... days after 1970, which
// gives 2461132.916666667 at the nine decimals of the table.
long double julian_day(Instant instant) {
  // 1970-01-01T00:00 is JD 2440587.5.
  return 2440587.5L + static_cast<long double>(instant.time_since_epoch().count()) / 86'400'000'000'000.0L;
}

std::string vector_table_text(const VectorRequest& request, std::span<const Instant> rows_tdb, const Ephemeris& ephemeris,
                              Instant now_utc) {
  std::string out = header(request, ephemeris, now_utc);
  out += fmt::format("Start time      : A.D. {} TDB\n", format_table_date(request.start_tdb));
  out += fmt::format("Stop  time      : A.D. {} TDB\n", format_table_date(request.stop_tdb));
  out += fmt::format("Step-size       : {}\n", request.step.header_text);
  out += kRule;
  out += "Center geodetic : 0.00000000,0.00000000,0.0000000 {E-lon(deg),Lat(deg),Alt(km)}\n";
  out += "Center cylindric: 0.00000000,0.00000000,0.0000000 {E-lon(deg),Dxy(km),Dz(km)}\n";
  out += "Output units    : KM-S\n";
  out += "Output type     : GEOMETRIC cartesian states\n";
  out += "Output format   : 2 (position and velocity)\n";
  out += "Reference frame : Ecliptic of J2000.0\n";
  out += kRule;
  out += "JDTDB\n   X     Y     Z\n   VX    VY    VZ\n";
  out += kRule;
  out += "$$SOE\n";
  // A row is about 214 characters, 56 for the date line and 79 for each of the two vector lines,
  // so this reservation normally spares the loop any regrowth.
  out.reserve(out.size() + rows_tdb.size() * 220 + 1024);
  for (const Instant row_tdb : rows_tdb) {
    // Rows are TDB but state() takes UTC: the row dated 12:01:09 TDB is computed for 11:59:59.816
    // UTC.
    const StateVector s = ephemeris.state(request.body, request.centre, row_tdb - kTdbMinusUtc);
    // The trailing space after "TDB" is the real service's.
    out += fmt::format("{:.9f} = A.D. {} TDB \n", julian_day(row_tdb), format_table_date(row_tdb));
    // The blank in the format holds the sign's place for positive numbers, so the columns line up
    // whatever the signs.
    out += fmt::format(" X ={: .15E} Y ={: .15E} Z ={: .15E}\n", s.position_km.x, s.position_km.y, s.position_km.z);
    out += fmt::format(" VX={: .15E} VY={: .15E} VZ={: .15E}\n", s.velocity_km_s.x, s.velocity_km_s.y, s.velocity_km_s.z);
  }
  out += "$$EOE\n";
  out += kRule;
  out += " \n";
  out += "  Symbol meaning:\n\n";
  out += "    JDTDB    Julian Day Number, Barycentric Dynamical Time\n";
  out += "      X      X-component of position vector (km)\n";
  out += "      Y      Y-component of position vector (km)\n";
  out += "      Z      Z-component of position vector (km)\n";
  out += "      VX     X-component of velocity vector (km/sec)\n";
  out += "      VY     Y-component of velocity vector (km/sec)\n";
  out += "      VZ     Z-component of velocity vector (km/sec)\n\n";
  out += "  These states come from the simple orbits of the Orbelin stand-in, not\n";
  out += "  from a real ephemeris.\n";
  out += kRule;
  return out;
}

Answer answer_horizons(std::string_view raw_query, const Ephemeris& ephemeris, Instant now_utc) {
  const QueryParams params = decode_query(raw_query);
  auto request = read_vector_request(params);
  if (!request) {
    // The format is still honoured when the rest is wrong.
    auto format = query_param(params, "format");
    return refusal(!(format && (*format == "text" || *format == "'text'")), request.error());
  }
  // This comes before the span check, so a window with too many rows is refused with 400 even if
  // it also starts before launch.
  auto rows = row_times(*request);
  if (!rows) return refusal(request->json, rows.error());

  std::string result;
  const EphemerisSpan span = ephemeris.span(request->body);
  std::string limit;
  // The start is tested first, so a window that overruns both ends gets the "prior to" text. Both
  // comparisons are strict: starting or ending exactly on a limit still gives a table.
  if (span.first_tdb && request->start_tdb < *span.first_tdb) {
    limit = fmt::format("prior to A.D. {} TDB", format_table_date(*span.first_tdb, true));
  } else if (span.last_tdb && request->stop_tdb > *span.last_tdb) {
    limit = fmt::format("after A.D. {} TDB", format_table_date(*span.last_tdb, true));
  }
  if (!limit.empty()) {
    // This answer keeps status 200, so a client has to look into the text to learn that there are
    // no rows.
    result = header(*request, ephemeris, now_utc);
    result += fmt::format("\nNo ephemeris for target \"{}\" {}\n", ephemeris.body_name(request->body), limit);
  } else {
    result = vector_table_text(*request, *rows, ephemeris, now_utc);
  }
  if (!request->json) return {200, "text/plain", std::move(result)};
  return {200, "application/json", envelope("result", result)};
}

}  // namespace standin
