#pragma once
// One snapshot of the Deep Space Network: the ground stations, and for each
// of their dishes the spacecraft it works and the figures of that link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::models {

/// One dish working one target, or one idle dish (null `target` and every
/// other optional field null).
struct DsnContact {
  /// When this entry was built while parsing.
  time::Instant timestamp{};
  /// Code of the station the dish belongs to ("gdscc").
  std::string station;
  /// Display name of that station ("Goldstone").
  std::string station_name;
  /// Dish name as the feed gives it ("DSS24").
  std::string dish;
  /// The feed's target name, which a mission's `dsn_target_name` matches.
  std::optional<std::string> target;
  /// Band of the active downlink from this target ("X").
  std::optional<std::string> band;
  std::optional<std::uint64_t> uplink_rate_bps;
  std::optional<std::uint64_t> downlink_rate_bps;
  std::optional<double> signal_power_dbm;
  /// Distance on the downlink leg; only positive values occur.
  std::optional<double> range_km;
  /// Round-trip light time; only positive values occur.
  std::optional<double> rtlt_seconds;
  /// Degrees as the feed gives them; 0 when the feed gives none.
  float azimuth = 0.0f;
  float elevation = 0.0f;

  bool operator==(const DsnContact&) const = default;
};

/// A ground station and its dish entries in feed order.
struct DsnStation {
  /// The station's code as the feed names it ("gdscc").
  std::string id;
  /// Display name ("Goldstone").
  std::string name;
  std::vector<DsnContact> dishes;

  bool operator==(const DsnStation&) const = default;
};

/// One snapshot, built whole by the feed parser and never changed afterwards.
struct DsnStatus {
  /// The feed's own time stamp, or the time the document was parsed.
  time::Instant timestamp{};
  std::vector<DsnStation> stations;

  bool operator==(const DsnStatus&) const = default;
};

/// Writes the record as one JSON object: every key always, in declaration
/// order; absent optionals as null; rates as integers; non-finite numbers as null.
void write_json(json::Writer& out, const DsnContact& contact);
void write_json(json::Writer& out, const DsnStation& station);
void write_json(json::Writer& out, const DsnStatus& status);

/// The snapshot's JSON text, compact (indent 0) or indented. This is the one
/// form of a snapshot that leaves the host: command result and event payload.
std::string to_json(const DsnStatus& status, int indent = 0);

}  // namespace zenvara_core::models
