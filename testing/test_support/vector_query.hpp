#pragma once
// A Horizons vector-table query written exactly as the trajectory service
// writes its own, but kept apart from the service's code: the stand-in's
// tests send it to check what the service will meet.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "standin/ephemeris.hpp"
#include "zenvara_core/time/instant.hpp"

namespace test_support {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// "'2026-04-02 12:01:09'": the TDB time of a UTC instant, in whole seconds and quoted.
inline std::string tdb_query_time(zenvara_core::time::Instant utc) {
  const auto tdb = std::chrono::floor<std::chrono::seconds>(utc + standin::kTdbMinusUtc);
  const auto day = std::chrono::floor<std::chrono::days>(tdb);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{tdb - day};
  return fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}'", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

inline QueryParams vector_query(std::int32_t body, std::string centre, zenvara_core::time::Instant start_utc,
                                zenvara_core::time::Instant stop_utc, std::string step) {
  return {{"format", "json"},
          {"COMMAND", std::to_string(body)},
          {"OBJ_DATA", "NO"},
          {"MAKE_EPHEM", "YES"},
          {"EPHEM_TYPE", "VECTORS"},
          {"CENTER", std::move(centre)},
          {"START_TIME", tdb_query_time(start_utc)},
          {"STOP_TIME", tdb_query_time(stop_utc)},
          {"STEP_SIZE", std::move(step)},
          {"VEC_TABLE", "2"}};
}

}  // namespace test_support
