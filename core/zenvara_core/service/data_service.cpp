#include "zenvara_core/service/data_service.hpp"

#include <cstdio>
#include <cstdlib>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"

namespace zenvara_core::service {
namespace {

[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

horizons::HorizonsClient make_horizons_client(const std::optional<std::string>& url) {
  auto http = http::Client::create(http::ClientOptions{horizons::HorizonsClient::kRequestTimeout, std::nullopt});
  if (!http) fatal("HTTP client");
  return horizons::HorizonsClient(std::move(*http), url ? *url : horizons::horizons_endpoint_url());
}

dsn::DsnClient make_dsn_client(const std::optional<std::string>& url) {
  auto client = dsn::DsnClient::create(url ? *url : dsn::feed_url_from_environment(), dsn::kTotalTimeout);
  if (!client) fatal("HTTP client");
  return std::move(*client);
}

}  // namespace

std::string approach_key(std::string_view mission_id, std::string_view milestone_name) {
  std::string key;
  key.reserve(mission_id.size() + 2 + milestone_name.size());
  key.append(mission_id).append("::").append(milestone_name);
  return key;
}

DataService::DataService(std::vector<models::Mission> catalogue_list,
                         runtime::broadcast::Sender<models::DsnStatus> dsn_sender_in,
                         runtime::broadcast::Sender<CatalogueChanged> missions_sender_in,
                         horizons::HorizonsClient horizons_client_in, dsn::DsnClient dsn_client_in,
                         missions_config::MissionsLoader loader_in, ServiceSettings settings_in)
    : catalogue(std::move(catalogue_list)),
      dsn_sender(std::move(dsn_sender_in)),
      missions_sender(std::move(missions_sender_in)),
      horizons_client(std::move(horizons_client_in)),
      dsn_client(std::move(dsn_client_in)),
      loader(std::move(loader_in)),
      settings(std::move(settings_in)) {}

std::shared_ptr<DataService> DataService::create(ServiceSettings settings) {
  auto missions = missions_config::read_bundled_missions();
  log::info(kLogTarget, "Loaded {} bundled missions", missions.size());

  // The receivers made with the channels are dropped here: the channels start
  // with none, and a send before the first subscription fails harmlessly.
  auto dsn_sender = runtime::broadcast::channel<models::DsnStatus>(16).first;
  auto missions_sender = runtime::broadcast::channel<CatalogueChanged>(4).first;

  auto horizons_client = make_horizons_client(settings.horizons_url);
  auto dsn_client = make_dsn_client(settings.dsn_url);
  auto loader = settings.loader ? *settings.loader : missions_config::MissionsLoader::from_env();

  return std::make_shared<DataService>(std::move(missions), std::move(dsn_sender), std::move(missions_sender),
                                       std::move(horizons_client), std::move(dsn_client), std::move(loader),
                                       std::move(settings));
}

std::vector<models::Mission> DataService::missions() const {
  auto list = catalogue.copy();
  approach_times.read([&](const auto& approaches) {
    if (approaches.empty()) return;
    for (auto& mission : list) {
      for (auto& milestone : mission.milestones) {
        const auto found = approaches.find(approach_key(mission.id, milestone.name));
        if (found == approaches.end()) continue;
        const time::Instant instant = found->second.instant;
        milestone.date = instant;
        // Whole seconds since launch, truncated toward zero (-1.5 s gives -1).
        milestone.met_seconds = static_cast<double>(time::whole_seconds_between(instant, mission.launch_date));
      }
    }
  });
  return list;
}

std::optional<models::Mission> DataService::mission(std::string_view id) const {
  return catalogue.read([&](const auto& list) -> std::optional<models::Mission> {
    for (const auto& mission : list) {
      if (mission.id == id) return mission;
    }
    return std::nullopt;
  });
}

asio::awaitable<models::DsnStatus> DataService::dsn_status() {
  std::optional<models::DsnStatus> stored;
  {
    auto guard = co_await dsn_snapshot.read();
    stored = *guard;
  }
  if (stored) co_return std::move(*stored);

  // Not stored: only the poll loop writes the snapshot.
  auto fetched = co_await dsn_client.fetch_status();
  if (fetched) co_return std::move(*fetched);
  log::error(kLogTarget, "DSN fetch failed: {}", fetched.error());
  models::DsnStatus empty;
  empty.timestamp = time::now();
  co_return empty;
}

asio::awaitable<std::vector<horizons::TrajectoryPoint>> DataService::trajectory(std::string key) {
  std::vector<horizons::TrajectoryPoint> samples;
  auto guard = co_await trajectory_store.read();
  for (const auto& point : *guard) {
    if (point.mission_id == key) samples.push_back(point);
  }
  co_return samples;
}

}  // namespace zenvara_core::service
