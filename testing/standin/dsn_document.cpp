/*
 * Builds the feed text in one pass over constant tables, complex by complex and dish by dish. A
 * running dish index decides whether a dish may track, which placeholder it holds and where it
 * points, while a second counter hands out the caller's spacecraft in order. Signal figures are
 * looked up by target name, with a fallback for unknown ones. Nothing is kept between calls, so
 * the same spacecraft and time give the same text. Spacecraft after the ninth are left out.
 */
#include "standin/dsn_document.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace standin {
namespace {

// The strings are written into attributes as they stand, without escaping, so they must hold no
// XML special characters. The offset is kept as text to preserve its ".0"; -28800000.0 ms is -8
// hours.
struct Complex {
  std::string_view code;
  std::string_view friendly_name;
  std::string_view time_zone_offset_ms;
  std::array<std::string_view, 4> dishes;
};

// The order here fixes the dish index used by the tables below: DSS14 is 0, DSS63 is 4 and DSS43
// is 8. Moving a row changes which dishes track.
constexpr std::array kComplexes = {
    Complex{"gdscc", "Goldstone", "-28800000.0", {"DSS14", "DSS24", "DSS25", "DSS26"}},
    Complex{"mdscc", "Madrid", "3600000.0", {"DSS63", "DSS54", "DSS53", "DSS56"}},
    Complex{"cdscc", "Canberra", "39600000.0", {"DSS43", "DSS34", "DSS35", "DSS36"}},
};

// Which of the twelve dishes track a spacecraft (in this order), and which
// hold a placeholder target, as idle dishes in the feed do.
constexpr std::array<int, 9> kTrackingDishes = {0, 1, 3, 4, 5, 7, 8, 9, 11};
// Indexed by dish. The names sit at 2, 6 and 10, exactly the indexes missing from kTrackingDishes,
// so a tracking dish left without a spacecraft has no placeholder and shows as idle.
constexpr std::array<std::string_view, 12> kPlaceholder = {"", "", "DSN", "", "", "", "DSS", "", "", "", "DSN", ""};

struct Link {
  std::string_view target;
  double range_km;
  double downlink_rate_bps;
  std::string_view down_band;
  double down_power_dbm;
};

// Rough figures for the spacecraft of the built-in catalogue; others get the last line.
constexpr std::array kLinks = {
    Link{"EM2", 384'000.0, 2'000'000.0, "S", -95.0},   Link{"JWST", 1'480'000.0, 28'000'000.0, "K", -91.0},
    Link{"VGR1", 2.5e10, 160.0, "X", -158.0},          Link{"VGR2", 2.1e10, 160.0, "X", -160.0},
    Link{"EURC", 5.6e8, 40'000.0, "X", -135.0},        Link{"SPP", 1.4e8, 64'000.0, "X", -128.0},
    Link{"NHPC", 9.4e9, 1'000.0, "X", -150.0},         Link{"LUCY", 7.1e8, 16'000.0, "X", -140.0},
    Link{"PSYC", 3.3e8, 32'000.0, "X", -136.0},        Link{"JUNO", 8.9e8, 200'000.0, "X", -130.0},
    Link{"M01O", 3.5e8, 110'000.0, "X", -138.0},       Link{"MRO", 3.5e8, 2'969'000.0, "X", -120.0},
    Link{"MVN", 3.5e8, 1'000'000.0, "X", -125.0},      Link{"", 1.0e8, 10'000.0, "X", -140.0},
};

// The match is exact, and the last row is the fallback, so it must stay last. The reference points
// into a constant table and stays valid.
const Link& link_for(std::string_view target) {
  for (const Link& link : kLinks) {
    if (link.target == target) return link;
  }
  return kLinks.back();
}

// In kilometres per second, to match the ranges in kilometres.
constexpr double kLightSpeedKmS = 299'792.458;

// Attribute values come from catalogues, which may hold any text.
std::string xml_escaped(std::string_view text) {
  // Each character is replaced once, in a single pass, so the ampersand of an inserted entity is
  // not escaped again: A&B becomes A&amp;B. Apostrophes can stay because the attributes use double
  // quotes.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string dsn_document(std::span<const TrackedSpacecraft> spacecraft, zenvara_core::time::Instant now) {
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The sky turns 15 degrees an hour; the dishes follow it.
  const double turn_deg = std::fmod(static_cast<double>(now_ms) / 3'600'000.0 * 15.0, 360.0);

  std::string out = "<dsn>\n";
  int dish_index = 0;
  std::size_t next_target = 0;
  for (const Complex& complex : kComplexes) {
    out += fmt::format("    <station name=\"{}\" friendlyName=\"{}\" timeUTC=\"{}\" timeZoneOffset=\"{}\"/>\n",
                       complex.code, complex.friendly_name, now_ms, complex.time_zone_offset_ms);
    for (std::string_view dish : complex.dishes) {
      // The size test also guards the indexing further down. With two spacecraft, dishes 0 and 1
      // track and dish 3 falls back to idle.
      const bool tracking = std::find(kTrackingDishes.begin(), kTrackingDishes.end(), dish_index) != kTrackingDishes.end() &&
                            next_target < spacecraft.size();
      // Dishes start 40 degrees apart and wrap at a full circle. With a turn of 30 degrees, dish
      // 10 gets 430, which wraps to 70.
      const double azimuth = std::fmod(40.0 * dish_index + turn_deg, 360.0);
      // The wrap at 60 keeps the elevation from 15 up to 75 degrees for times since 1970. Dish 10
      // at a turn of 30 gives 15 + (75 mod 60) = 30.
      const double elevation = 15.0 + std::fmod(7.0 * dish_index + turn_deg / 6.0, 60.0);
      if (!tracking) {
        out += fmt::format(
            "    <dish name=\"{}\" azimuthAngle=\"{:.0f}\" elevationAngle=\"{:.0f}\" windSpeed=\"3\" isMSPA=\"false\" "
            "isArray=\"false\" isDDOR=\"false\" activity=\"{}\">\n",
            dish, azimuth, elevation, kPlaceholder[dish_index].empty() ? "Antenna Idle" : "DSN Very Long Baseline Interferometry");
        if (!kPlaceholder[dish_index].empty()) {
          out += fmt::format("        <target name=\"{}\" id=\"99\" uplegRange=\"-1\" downlegRange=\"-1\" rtlt=\"-1\"/>\n",
                             kPlaceholder[dish_index]);
        }
        out += "    </dish>\n";
        // The index must advance on this path too, before continue, or the following dishes would
        // take the wrong table entries.
        ++dish_index;
        continue;
      }
      const TrackedSpacecraft& tracked = spacecraft[next_target++];
      // The lookup uses the raw name; the escaped one is for output only and might not match the
      // table.
      const Link& link = link_for(tracked.dsn_target_name);
      const std::string target = xml_escaped(tracked.dsn_target_name);
      // The feed gives a target's NAIF id without its sign.
      const std::int64_t id = std::abs(static_cast<std::int64_t>(tracked.naif_id));
      // Out and back at one range: for 384000 km this is 768000 / 299792.458, written as 2.56
      // seconds.
      const double rtlt_s = 2.0 * link.range_km / kLightSpeedKmS;
      out += fmt::format(
          "    <dish name=\"{}\" azimuthAngle=\"{:.0f}\" elevationAngle=\"{:.0f}\" windSpeed=\"3\" isMSPA=\"false\" "
          "isArray=\"false\" isDDOR=\"false\" activity=\"Spacecraft Telemetry, Tracking, and Command\">\n",
          dish, azimuth, elevation);
      // The signals carry the signed id and the target element the unsigned one, so id -31 appears
      // as spacecraftID -31 here and as id 31 below.
      out += fmt::format(
          "        <upSignal active=\"true\" signalType=\"data\" dataRate=\"2000\" frequency=\"0\" band=\"X\" power=\"18\" "
          "spacecraft=\"{}\" spacecraftID=\"{}\"/>\n",
          target, tracked.naif_id);
      out += fmt::format(
          "        <downSignal active=\"true\" signalType=\"data\" dataRate=\"{:.0f}\" frequency=\"0\" band=\"{}\" "
          "power=\"{:.1f}\" spacecraft=\"{}\" spacecraftID=\"{}\"/>\n",
          link.downlink_rate_bps, link.down_band, link.down_power_dbm, target, tracked.naif_id);
      out += fmt::format(
          "        <target name=\"{}\" id=\"{}\" uplegRange=\"{:.0f}\" downlegRange=\"{:.0f}\" rtlt=\"{:.2f}\"/>\n", target,
          id, link.range_km, link.range_km, rtlt_s);
      out += "    </dish>\n";
      ++dish_index;
    }
  }
  // The closing time is the same value as each station's timeUTC, so the document describes a
  // single instant.
  out += fmt::format("    <timestamp>{}</timestamp>\n</dsn>\n", now_ms);
  return out;
}

}  // namespace standin
