#pragma once
// Which body, centre, window and step a refresh asks Horizons for.

#include "zenvara_core/horizons/client.hpp"
#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::service {

inline constexpr const char* kEarthCentre = "500@399";
inline constexpr const char* kSunCentre = "500@10";

/// A crewed lunar flight is asked for from launch to the earlier of ten days
/// after launch and a day from now, hourly; the other kinds get a window
/// centred on now whose width and step suit how fast they move.
horizons::VectorQuery trajectory_query_params(const models::Mission& mission, time::Instant now);

}  // namespace zenvara_core::service
