#include "serve/api.hpp"

#include <string_view>
#include <utility>

#include "serve/request_rules.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_app::serve::detail {
namespace {

using zenvara_core::service::DataService;

// The catalogue changes hourly at most and trajectories every half hour;
// ten seconds lets a cache in front carry a crowd and still shows news soon.
constexpr std::string_view kApiCacheControl = "public, max-age=10";
// The status changes with every attempt of every source and carries "as_of":
// each answer is new, and a cache in front must always ask again.
constexpr std::string_view kStatusCacheControl = "no-cache";

std::shared_ptr<const JsonBody> json_body(std::string json) {
  auto body = std::make_shared<JsonBody>();
  body->etag = entity_tag(json);
  body->empty_list = json == "[]";
  body->bytes = payload_of(std::move(json));
  return body;
}

Response json_response(const RequestHead& head, const JsonBody& body) {
  Response response;
  response.add("ETag", body.etag);
  // An empty list means "not fetched yet": the page asks again each second
  // and must not be answered from a cache.
  response.add("Cache-Control", body.empty_list ? "no-cache" : kApiCacheControl);
  if (auto wanted = head.field("If-None-Match"); wanted && if_none_match_matches(*wanted, body.etag)) {
    response.status = 304;
    response.reason = "Not Modified";
    response.has_length = false;
    return response;
  }
  response.add("Content-Type", "application/json");
  response.body = body.bytes;
  return response;
}

// The keys of the catalogue's series, as the service resolves them for both
// doors (a mission's id, its Moon's or its whole flight's key).
bool series_exists(const DataService& service, std::string_view key) { return service.names_series(key); }

}  // namespace

Api::Api(std::shared_ptr<DataService> service) : service_(std::move(service)) {}

Response Api::missions(const RequestHead& head) { return json_response(head, *missions_body()); }

asio::awaitable<Response> Api::trajectory(const RequestHead& head, std::string key) {
  if (!series_exists(*service_, key)) {
    // The empty list of a series not stored yet, one body for every such
    // key: the cache below holds series only, never a key asked for.
    static const auto none = json_body("[]");
    co_return json_response(head, *none);
  }
  ++queries_running_;
  auto samples = co_await service_->trajectory(key);
  --queries_running_;
  co_return json_response(head, *trajectory_body(key, std::move(samples)));
}

Response Api::status() const {
  Response response;
  response.add("Cache-Control", kStatusCacheControl);
  response.add("Content-Type", "application/json");
  response.body = payload_of(zenvara_core::service::to_json(service_->status(), zenvara_core::time::now()));
  return response;
}

std::shared_ptr<const JsonBody> Api::missions_body() {
  auto missions = service_->missions();
  if (missions_cache_ && missions_cache_->missions == missions) return missions_cache_->body;
  auto body = json_body(zenvara_core::models::write_catalogue(missions));
  missions_cache_ = std::make_shared<const CachedMissions>(CachedMissions{std::move(missions), body});
  return body;
}

std::shared_ptr<const JsonBody> Api::trajectory_body(
    const std::string& key, std::vector<zenvara_core::horizons::TrajectoryPoint> samples) {
  if (auto found = trajectory_cache_.find(key); found != trajectory_cache_.end() && found->second->samples == samples) {
    return found->second->body;
  }
  auto body = json_body(zenvara_core::horizons::to_json(samples));
  // Keys are known series only, a few dozen; a catalogue that shrank leaves old ones behind.
  if (trajectory_cache_.size() >= 1024) trajectory_cache_.clear();
  trajectory_cache_[key] = std::make_shared<const CachedTrajectory>(CachedTrajectory{std::move(samples), body});
  return body;
}

}  // namespace zenvara_app::serve::detail
