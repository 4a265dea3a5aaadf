#pragma once
// A DSN Now document in the feed's own layout: empty-element `station` tags,
// each followed by its dishes; per dish its up- and downlink signals and its
// targets; the snapshot time in milliseconds in a closing `timestamp` element.

#include <cstdint>
#include <span>
#include <string>

#include "zenvara_core/time/instant.hpp"

namespace standin {

/// A spacecraft as the feed names it: its DSN target name and NAIF id.
struct TrackedSpacecraft {
  std::string dsn_target_name;
  std::int32_t naif_id = 0;
};

/// The three complexes with four dishes each. The first nine dishes track
/// the given spacecraft in order (as many as there are), with
/// active up- and downlinks, band, data rate, power, range and round-trip
/// light time; the rest are idle or hold the "DSN"/"DSS" placeholders. The
/// dishes turn slowly with `now` so that consecutive documents differ.
std::string dsn_document(std::span<const TrackedSpacecraft> spacecraft, zenvara_core::time::Instant now);

}  // namespace standin
