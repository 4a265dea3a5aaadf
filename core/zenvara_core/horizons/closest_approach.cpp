#include "zenvara_core/horizons/closest_approach.hpp"

#include <cmath>
#include <string>
#include <utility>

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

asio::awaitable<std::expected<std::optional<ClosestApproach>, HorizonsError>> fetch_closest_approach(
    const HorizonsClient& client, std::int32_t naif_id, std::int32_t target, time::Instant start, time::Instant stop) {
  // Centred on the body, so a sample's distance from the origin is its
  // distance from the body.
  const std::string center = "500@" + std::to_string(target);

  // Named queries: see VectorQuery.
  VectorQuery hourly{center, start, stop, "1h"};
  auto coarse = co_await client.fetch_vectors(kCoarseApproachKey, naif_id, std::move(hourly));
  if (!coarse) co_return std::unexpected(std::move(coarse.error()));
  const auto coarse_best = nearest_sample(*coarse);
  if (!coarse_best) co_return std::optional<ClosestApproach>{};

  const time::Instant around = (*coarse)[*coarse_best].timestamp;
  const std::chrono::seconds hour{3600};
  // The sample's time comes from the answer; an hour either side of it must exist.
  const auto fine_start = time::checked_add(around, -hour);
  const auto fine_stop = time::checked_add(around, hour);
  if (!fine_start || !fine_stop) co_return std::optional<ClosestApproach>{};
  VectorQuery by_minute{center, *fine_start, *fine_stop, "1m"};
  auto fine = co_await client.fetch_vectors(kFineApproachKey, naif_id, std::move(by_minute));
  if (!fine) co_return std::unexpected(std::move(fine.error()));
  const auto fine_best = nearest_sample(*fine);
  if (!fine_best) co_return std::optional<ClosestApproach>{};

  const TrajectoryPoint& nearest = (*fine)[*fine_best];
  co_return std::optional<ClosestApproach>{ClosestApproach{nearest.timestamp, std::sqrt(squared_distance(nearest))}};
}

}  // namespace zenvara_core::horizons
