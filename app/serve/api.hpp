#pragma once
// The answers of the missions, trajectory and status API, and the caches of
// their bodies. Internal to the server; the server's thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "serve/http_head.hpp"
#include "serve/response.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"
#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app::serve::detail {

// One JSON answer, shared by every response that sends it until the data changes.
struct JsonBody {
  Payload bytes;
  std::string etag;
  bool empty_list = false;
};

class Api {
 public:
  explicit Api(std::shared_ptr<zenvara_core::service::DataService> service);

  /// GET /api/missions: the catalogue.
  Response missions(const RequestHead& head);
  /// GET /api/trajectory/KEY: the series' samples, or 404 for a key that
  /// names no series. Waits for the data service.
  asio::awaitable<Response> trajectory(const RequestHead& head, std::string key);
  /// GET /api/status: never from a cache.
  Response status() const;

  /// Trajectory queries waiting for the data service: they resume on the
  /// server's loop, which must not end before them.
  std::size_t queries_running() const { return queries_running_; }

 private:
  std::shared_ptr<const JsonBody> missions_body();
  std::shared_ptr<const JsonBody> trajectory_body(const std::string& key,
                                                  std::vector<zenvara_core::horizons::TrajectoryPoint> samples);

  const std::shared_ptr<zenvara_core::service::DataService> service_;
  std::size_t queries_running_ = 0;

  struct CachedMissions {
    std::vector<zenvara_core::models::Mission> missions;
    std::shared_ptr<const JsonBody> body;
  };
  struct CachedTrajectory {
    std::vector<zenvara_core::horizons::TrajectoryPoint> samples;
    std::shared_ptr<const JsonBody> body;
  };
  std::shared_ptr<const CachedMissions> missions_cache_;
  std::map<std::string, std::shared_ptr<const CachedTrajectory>, std::less<>> trajectory_cache_;
};

}  // namespace zenvara_app::serve::detail
