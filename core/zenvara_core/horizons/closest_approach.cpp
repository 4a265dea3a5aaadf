#include "zenvara_core/horizons/closest_approach.hpp"

#include <cmath>
#include <string>

namespace zenvara_core::horizons {
namespace {

double squared_distance(const TrajectoryPoint& p) { return p.x * p.x + p.y * p.y + p.z * p.z; }

}  // namespace

std::optional<std::size_t> nearest_sample(std::span<const TrajectoryPoint> samples) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Strictly smaller: on a tie the earlier sample stays.
    if (!best || squared_distance(samples[i]) < squared_distance(samples[*best])) best = i;
  }
  return best;
}

asio::awaitable<std::expected<std::optional<ClosestApproach>, HorizonsError>> HorizonsClient::fetch_closest_approach(
    std::int32_t naif_id, std::int32_t target, time::Instant start, time::Instant stop) const {
  // Centred on the body, so a sample's distance from the origin is its
  // distance from the body.
  const std::string center = "500@" + std::to_string(target);

  auto coarse = co_await fetch_vectors(kCoarseApproachKey, naif_id, center, start, stop, "1h");
  if (!coarse) co_return std::unexpected(std::move(coarse.error()));
  const auto coarse_best = nearest_sample(*coarse);
  if (!coarse_best) co_return std::optional<ClosestApproach>{};

  const time::Instant around = (*coarse)[*coarse_best].timestamp;
  const std::chrono::seconds hour{3600};
  // The sample's time comes from the answer; an hour either side of it must exist.
  const auto fine_start = time::checked_add(around, -hour);
  const auto fine_stop = time::checked_add(around, hour);
  if (!fine_start || !fine_stop) co_return std::optional<ClosestApproach>{};
  auto fine = co_await fetch_vectors(kFineApproachKey, naif_id, center, *fine_start, *fine_stop, "1m");
  if (!fine) co_return std::unexpected(std::move(fine.error()));
  const auto fine_best = nearest_sample(*fine);
  if (!fine_best) co_return std::optional<ClosestApproach>{};

  const TrajectoryPoint& nearest = (*fine)[*fine_best];
  co_return std::optional<ClosestApproach>{ClosestApproach{nearest.timestamp, std::sqrt(squared_distance(nearest))}};
}

}  // namespace zenvara_core::horizons
