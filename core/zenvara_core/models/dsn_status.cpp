/*
 * Builds the JSON text of a snapshot in one pass over nested records. The status overload opens
 * the outer object and hands each station to the station overload, which hands each dish entry to
 * the contact overload. All of them append to the one writer that `to_json` owns, so each must
 * close the object it opened before returning.
 */
#include "zenvara_core/models/dsn_status.hpp"

namespace zenvara_core::models {

void write_json(json::Writer& out, const DsnContact& contact) {
  out.begin_object();
  out.key("timestamp").instant(contact.timestamp);
  // Taken from the contact itself, not from the station object around it, so an entry still names
  // its station when written alone.
  out.key("station").string(contact.station);
  out.key("station_name").string(contact.station_name);
  out.key("dish").string(contact.dish);
  out.key("target").optional_string(contact.target);
  out.key("band").optional_string(contact.band);
  out.key("uplink_rate_bps").optional_unsigned_integer(contact.uplink_rate_bps);
  out.key("downlink_rate_bps").optional_unsigned_integer(contact.downlink_rate_bps);
  out.key("signal_power_dbm").optional_number(contact.signal_power_dbm);
  out.key("range_km").optional_number(contact.range_km);
  out.key("rtlt_seconds").optional_number(contact.rtlt_seconds);
  // Not optional, so an angle the feed left out appears as 0 rather than null. Widened to double,
  // a float such as 0.1f would become 0.10000000149011612.
  out.key("azimuth").number_f32(contact.azimuth);
  out.key("elevation").number_f32(contact.elevation);
  out.end_object();
}

void write_json(json::Writer& out, const DsnStation& station) {
  out.begin_object();
  out.key("id").string(station.id);
  out.key("name").string(station.name);
  out.key("dishes").array(station.dishes, [](json::Writer& writer, const DsnContact& contact) {
    write_json(writer, contact);
  });
  out.end_object();
}

void write_json(json::Writer& out, const DsnStatus& status) {
  out.begin_object();
  out.key("timestamp").instant(status.timestamp);
  out.key("stations").array(status.stations, [](json::Writer& writer, const DsnStation& station) {
    write_json(writer, station);
  });
  out.end_object();
}

std::string to_json(const DsnStatus& status, int indent) {
  json::Writer out(indent);
  write_json(out, status);
  return out.take();
}

}  // namespace zenvara_core::models
