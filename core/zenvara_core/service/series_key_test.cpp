#include "zenvara_core/service/series_key.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace zenvara_core::service {
namespace {

using namespace std::chrono;
using models::MissionType;

models::Mission mission_of(std::string id, MissionType type) {
  models::Mission mission;
  mission.id = std::move(id);
  mission.mission_type = type;
  mission.launch_date = sys_days{2020y / January / 1};
  return mission;
}

TEST(SeriesKey, KeysNameTheSeriesTheirMissionHas) {
  const std::vector<models::Mission> catalogue = {
      mission_of("artemis-2", MissionType::crewed_lunar),
      mission_of("voyager-1", MissionType::interstellar),
      mission_of("jwst", MissionType::lagrange),
      // An id that looks like another mission's key is that mission's own.
      mission_of("lucy-moon", MissionType::flyby),
      mission_of("lucy", MissionType::crewed_lunar),
  };
  const struct {
    const char* key;
    std::optional<SeriesKind> kind;
  } cases[] = {
      {"artemis-2", SeriesKind::own},
      {"artemis-2-moon", SeriesKind::moon},
      {"artemis-2-flight", std::nullopt},  // tracked about the Earth
      {"voyager-1", SeriesKind::own},
      {"voyager-1-flight", SeriesKind::flight},
      {"voyager-1-moon", std::nullopt},
      {"jwst-flight", std::nullopt},
      {"jwst-moon", std::nullopt},
      {"lucy-moon", SeriesKind::own},
      {"lucy-moon-flight", SeriesKind::flight},
      {"Voyager-1-flight", std::nullopt},
      {"voyager-1-flight-moon", std::nullopt},
      {"artemis-2-moon-moon", std::nullopt},
      {"voyager-1-", std::nullopt},
      {"-moon", std::nullopt},
      {"-flight", std::nullopt},
      {"", std::nullopt},
      {"approach-coarse", std::nullopt},
      {"approach-fine", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(series_kind(catalogue, c.key), c.kind) << c.key;

  // Every series a mission has is found again under the key made for it.
  for (const auto& mission : catalogue) {
    for (const auto kind : {SeriesKind::own, SeriesKind::moon, SeriesKind::flight}) {
      if (!has_series(mission, kind) || (mission.id == "lucy" && kind == SeriesKind::moon)) continue;
      EXPECT_EQ(series_kind(catalogue, series_key(mission.id, kind)), kind) << mission.id;
    }
  }
  EXPECT_EQ(moon_key("artemis-2"), "artemis-2-moon");
  EXPECT_EQ(flight_key("voyager-1"), "voyager-1-flight");
}

}  // namespace
}  // namespace zenvara_core::service
