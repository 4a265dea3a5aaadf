// orbelin-tool refresh: one trajectory refresh as the app runs it (whole
// flights included), against the configured endpoints, then a summary of what
// was stored. With
// MISSIONS_CONFIG_PATH or MISSIONS_CONFIG_URL set, the catalogue from there is
// used, which makes this a quick check of a custom catalogue against Horizons.

#include <algorithm>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>

#include "command.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/data_service.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace orbelin_tool {
namespace {

using zenvara_core::service::DataService;

struct Summary {
  std::vector<zenvara_core::models::Mission> missions;
  std::vector<zenvara_core::horizons::TrajectoryPoint> samples;
  std::map<std::string, zenvara_core::horizons::ClosestApproach> approaches;
};

// The service is taken by value so that the coroutine's frame shares ownership across every
// suspension. The catalogue must be replaced before the fetches, which work from the service; if
// loading fails, the service keeps the catalogue it already had.
asio::awaitable<Summary> refresh_once(std::shared_ptr<DataService> service) {
  // The catalogue the app would show after its first load.
  if (auto loaded = co_await service->loader.try_load()) service->catalogue.replace(std::move(*loaded));
  const auto now = zenvara_core::time::now();
  co_await zenvara_core::service::fetch_all_trajectories(service, now);
  co_await zenvara_core::service::fetch_whole_flights(service, now);
  Summary summary;
  summary.missions = service->catalogue.copy();
  summary.approaches = service->approach_times.copy();
  // The samples are copied while the read guard is held, so the summary stays usable after the
  // guard and the service are gone.
  auto guard = co_await service->trajectory_store.read();
  summary.samples = *guard;
  co_return summary;
}

// All series share one vector and differ only by series_key, so each count scans every sample for
// an exact match.
std::size_t count_key(const Summary& summary, std::string_view key) {
  return static_cast<std::size_t>(std::ranges::count_if(summary.samples, [&](const auto& p) { return p.series_key == key; }));
}

int run(std::span<const std::string_view> args, const zenvara_core::service::ServiceSettings& settings) {
  if (!args.empty()) {
    fmt::print(stderr, "Usage: orbelin-tool refresh\n");
    return 2;
  }
  // Declared before the service so that it is destroyed after it.
  zenvara_core::runtime::Runtime runtime;
  auto service = DataService::create(settings);
  if (!service) {
    fmt::print(stderr, "{}\n", service.error().display());
    return 1;
  }
  auto future = asio::co_spawn(runtime.executor(), refresh_once(*service), asio::use_future);
  // Blocks this thread until the coroutine has finished, and rethrows an exception that escaped
  // it.
  const Summary summary = future.get();

  for (const auto& mission : summary.missions) {
    std::string line = fmt::format("{:<20} {:>6} samples", mission.id, count_key(summary, mission.id));
    if (mission.mission_type == zenvara_core::models::MissionType::crewed_lunar) {
      const auto moon = zenvara_core::service::moon_key(mission.id);
      line += fmt::format(", {} Moon samples ({})", count_key(summary, moon), moon);
    }
    // Whole-flight samples are mentioned only when there are some, whereas a crewed lunar mission
    // shows its Moon count even at 0, which makes an empty Moon series visible.
    if (const auto flight = zenvara_core::service::flight_key(mission.id); count_key(summary, flight) > 0) {
      line += fmt::format(", {} whole-flight samples ({})", count_key(summary, flight), flight);
    }
    fmt::print("{}\n", line);
    for (const auto& milestone : mission.milestones) {
      const auto found = summary.approaches.find(zenvara_core::service::approach_key(mission.id, milestone.name));
      // A milestone without a stored approach is passed over silently; only computed ones are
      // listed.
      if (found == summary.approaches.end()) continue;
      fmt::print("  {}: closest approach {} ({:.0f} km from NAIF {})\n", milestone.name,
                 zenvara_core::time::format_display(found->second.instant), found->second.distance_km,
                 milestone.horizons_approach_naif.value_or(0));
    }
  }
  // The exit code reports failure only when no sample at all was stored. If one mission has
  // samples and another shows 0, the result is still 0, so a script has to read the lines to
  // notice a partial refresh.
  return summary.samples.empty() ? 1 : 0;
}

const Registration registration{Command{
    "refresh", "refresh",
    "fetch every mission's trajectory and closest approaches once and summarise them", run}};

}  // namespace
}  // namespace orbelin_tool
