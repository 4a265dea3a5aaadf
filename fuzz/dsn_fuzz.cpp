// The DSN feed body: a snapshot the parser accepts, written back as a feed
// document (one dish per entry, its signals naming its target) and read
// again, is the same snapshot but for the entries' own read times.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"

namespace {

using namespace zenvara_core;

// An attribute value that reads back as `text`: markup and the white space
// that attribute normalisation would turn into spaces are written as references.
std::string attribute(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

template <typename T>
std::string number(T value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// A rate below 1 bit per second was written 0; any value in (0, 1) reads as it.
std::string rate(std::uint64_t bps) { return bps == 0 ? std::string("0.5") : number(bps); }

bool same(double a, double b);
bool same_signals(const models::DsnContact& a, const models::DsnContact& b);

std::string signals(const models::DsnContact& entry) {
  std::string out;
  const std::string name = attribute(*entry.target);
  if (entry.uplink_rate_bps) {
    out += fmt::format("<upSignal active=\"true\" spacecraft=\"{}\" dataRate=\"{}\"/>", name,
                       rate(*entry.uplink_rate_bps));
  }
  if (entry.band || entry.downlink_rate_bps || entry.signal_power_dbm) {
    out += fmt::format("<downSignal active=\"true\" spacecraft=\"{}\"", name);
    if (entry.band) out += fmt::format(" band=\"{}\"", attribute(*entry.band));
    if (entry.downlink_rate_bps) out += fmt::format(" dataRate=\"{}\"", rate(*entry.downlink_rate_bps));
    if (entry.signal_power_dbm) out += fmt::format(" power=\"{}\"", number(*entry.signal_power_dbm));
    out += "/>";
  }
  return out;
}

// Consecutive entries of one dish become one dish again: its targets in
// order, each target name's signals once. An entry that cannot join (another
// dish, an idle one, a name whose signals differ, a full dish) starts the next.
std::string document(const models::DsnStatus& status, bool with_time) {
  std::string out = "<dsn>";
  const auto station_element = [&](std::string_view code, std::string_view name) {
    out += fmt::format("<station name=\"{}\" friendlyName=\"{}\"/>", attribute(code), attribute(name));
  };
  for (const auto& station : status.stations) {
    // Entries name the station that was open when their dish ended; one
    // without a code passes its entries on to the next station with one.
    bool holder_written = false;
    std::optional<std::pair<std::string_view, std::string_view>> open;
    std::vector<const models::DsnContact*> group;
    const auto flush = [&] {
      if (group.empty()) return;
      const auto& first = *group.front();
      out += fmt::format("<dish name=\"{}\" azimuthAngle=\"{}\" elevationAngle=\"{}\">", attribute(first.dish),
                         number(first.azimuth), number(first.elevation));
      std::vector<const models::DsnContact*> named;
      for (const auto* entry : group) {
        if (!entry->target) continue;
        out += fmt::format("<target name=\"{}\"", attribute(*entry->target));
        if (entry->range_km) out += fmt::format(" downlegRange=\"{}\"", number(*entry->range_km));
        if (entry->rtlt_seconds) out += fmt::format(" rtlt=\"{}\"", number(*entry->rtlt_seconds));
        out += "/>";
        if (std::ranges::none_of(named, [&](const auto* n) { return n->target == entry->target; })) {
          named.push_back(entry);
          out += signals(*entry);
        }
      }
      out += "</dish>";
      group.clear();
    };
    for (const auto& entry : station.dishes) {
      const std::pair<std::string_view, std::string_view> named_by{entry.station, entry.station_name};
      if (open != named_by) {
        flush();
        if (!holder_written && entry.station == station.id && entry.station_name == station.name) holder_written = true;
        station_element(entry.station, entry.station_name);
        open = named_by;
      }
      const bool joins =
          !group.empty() && entry.target && group.front()->target && group.size() < dsn::kMaxTargetsPerDish &&
          entry.dish == group.front()->dish && same(entry.azimuth, group.front()->azimuth) &&
          same(entry.elevation, group.front()->elevation) &&
          std::ranges::all_of(group, [&](const auto* g) { return g->target != entry.target || same_signals(*g, entry); });
      if (!joins) flush();
      group.push_back(&entry);
    }
    flush();
    if (!holder_written) station_element(station.id, station.name);
  }
  if (with_time) {
    out += fmt::format("<timestamp>{}</timestamp>",
                       std::chrono::duration_cast<std::chrono::milliseconds>(status.timestamp.time_since_epoch()).count());
  }
  return out + "</dsn>";
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool same(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same_signals(const models::DsnContact& a, const models::DsnContact& b) {
  return a.band == b.band && a.uplink_rate_bps == b.uplink_rate_bps && a.downlink_rate_bps == b.downlink_rate_bps &&
         same(a.signal_power_dbm, b.signal_power_dbm);
}

bool same(const models::DsnContact& a, const models::DsnContact& b) {
  return a.station == b.station && a.station_name == b.station_name && a.dish == b.dish && a.target == b.target &&
         a.band == b.band && a.uplink_rate_bps == b.uplink_rate_bps && a.downlink_rate_bps == b.downlink_rate_bps &&
         same(a.signal_power_dbm, b.signal_power_dbm) && same(a.range_km, b.range_km) &&
         same(a.rtlt_seconds, b.rtlt_seconds) && same(a.azimuth, b.azimuth) && same(a.elevation, b.elevation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto before = time::now();
  const auto status = dsn::parse_dsn_body(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!status) return 0;
  // The snapshot's time came from the document unless it is the clock's.
  const bool from_document = status->timestamp < before;
  const auto again = dsn::parse_dsn_xml(document(*status, from_document));
  orbelin_fuzz::check(again.has_value(), "a written snapshot reads back");
  orbelin_fuzz::check(again->stations.size() == status->stations.size(), "as many stations");
  if (from_document) orbelin_fuzz::check(again->timestamp == status->timestamp, "the same snapshot time");
  for (std::size_t s = 0; s < status->stations.size(); ++s) {
    const auto& a = status->stations[s];
    const auto& b = again->stations[s];
    orbelin_fuzz::check(a.id == b.id && a.name == b.name && a.dishes.size() == b.dishes.size(),
                        "the same station and entry count");
    for (std::size_t d = 0; d < a.dishes.size(); ++d) {
      orbelin_fuzz::check(same(a.dishes[d], b.dishes[d]), "the same entry");
    }
  }
  return 0;
}
