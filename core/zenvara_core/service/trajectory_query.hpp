#pragma once
// Which body, centre, window and step a refresh asks Horizons for.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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

/// Whether the mission's samples are asked for about the Sun's centre.
bool tracked_about_the_sun(const models::Mission& mission);

/// How long a mission must have flown before its whole flight is asked for.
inline constexpr std::chrono::days kWholeFlightAfter{90};
/// A whole-flight table has fewer rows than this.
inline constexpr std::int64_t kWholeFlightRowLimit = 1'000;

/// A mission tracked about the Sun that launched more than 90 days before
/// `now` also has its whole flight: from launch to now, about the Sun, with
/// `whole_flight_step`. Nothing for any other mission.
std::optional<horizons::VectorQuery> whole_flight_query(const models::Mission& mission, time::Instant now);

/// The finest step that keeps a table of `span` under 1,000 rows (rows at
/// start, start + step, ... up to the stop, with the window's ends in whole
/// seconds): the least whole number of minutes, rounded up to whole hours
/// when that is over an hour and to whole days when over a day ("145m",
/// "3h", "19d").
std::string whole_flight_step(std::chrono::nanoseconds span);

}  // namespace zenvara_core::service
