#include "zenvara_core/models/dsn_status.hpp"

namespace zenvara_core::models {
namespace {

void optional_unsigned(json::Writer& out, const std::optional<std::uint64_t>& value) {
  if (value) {
    out.unsigned_integer(*value);
  } else {
    out.null();
  }
}

}  // namespace

void write_json(json::Writer& out, const DsnContact& contact) {
  out.begin_object();
  out.key("timestamp").string(time::format_rfc3339(contact.timestamp));
  out.key("station").string(contact.station);
  out.key("station_name").string(contact.station_name);
  out.key("dish").string(contact.dish);
  out.key("target").optional_string(contact.target);
  out.key("band").optional_string(contact.band);
  out.key("uplink_rate_bps");
  optional_unsigned(out, contact.uplink_rate_bps);
  out.key("downlink_rate_bps");
  optional_unsigned(out, contact.downlink_rate_bps);
  out.key("signal_power_dbm").optional_number(contact.signal_power_dbm);
  out.key("range_km").optional_number(contact.range_km);
  out.key("rtlt_seconds").optional_number(contact.rtlt_seconds);
  out.key("azimuth").number_f32(contact.azimuth);
  out.key("elevation").number_f32(contact.elevation);
  out.end_object();
}

void write_json(json::Writer& out, const DsnStation& station) {
  out.begin_object();
  out.key("id").string(station.id);
  out.key("name").string(station.name);
  out.key("dishes").begin_array();
  for (const auto& contact : station.dishes) write_json(out, contact);
  out.end_array();
  out.end_object();
}

void write_json(json::Writer& out, const DsnStatus& status) {
  out.begin_object();
  out.key("timestamp").string(time::format_rfc3339(status.timestamp));
  out.key("stations").begin_array();
  for (const auto& station : status.stations) write_json(out, station);
  out.end_array();
  out.end_object();
}

std::string to_json(const DsnStatus& status, int indent) {
  json::Writer out(indent);
  write_json(out, status);
  return out.take();
}

}  // namespace zenvara_core::models
