/*
 * Builds the data service and answers queries from its stores. Creation reads the bundled
 * catalogue, then makes the channels, the clients and the loader, and returns at the first fault,
 * so a service exists only with all its parts. Queries copy what they need while they hold a store
 * and release it before they take another or wait on the network. Closest-approach times are laid
 * over a copy of the catalogue at each query, so the stored missions keep their own dates. Attempt
 * records go through update_status, which broadcasts only real changes.
 */
#include "zenvara_core/service/data_service.hpp"

#include "zenvara_core/http/client.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/bundled_missions.hpp"
#include "zenvara_core/service/series_key.hpp"

namespace zenvara_core::service {
namespace {

// The build's endpoint unless the settings name another.
std::string chosen_endpoint(const std::optional<std::string>& configured, std::string build_default) {
  // Copies the configured text, because the settings are still needed for the warnings and are
  // later moved into the service. A value that is present but empty still counts as configured.
  return configured ? *configured : std::move(build_default);
}

// Plain http is taken (offline stand-ins), with a warning that never shows
// credentials.
void warn_if_unencrypted(const std::optional<std::string>& configured, const char* variable,
                         std::string_view log_target) {
  if (configured && !http::is_https(*configured)) {
    log::warn(log_target, "{}", http::unencrypted_endpoint_warning(variable, *configured));
  }
}

}  // namespace

std::string StartError::display() const {
  switch (kind_) {
    case Kind::BundledCatalogue:
      return "bundled missions.json should be valid: " + cause_;
    case Kind::HttpClient:
      return "HTTP client";
    case Kind::MissionsClient:
      return "failed to build HTTP client for missions config: " + cause_;
  }
  return "HTTP client";
}

// Joins the two parts with "::", the 2 extra characters reserved: "artemis-2" and "Flyby" give
// "artemis-2::Flyby". Writers and readers of approach_times must both build keys this way, or the
// lookup in missions() finds nothing.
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
      settings(std::move(settings_in)) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // Reads the members, since the parameters have been moved from by now. Periods are cut to whole
  // seconds (1500 ms gives 1 s). Writes the status directly rather than through update_status:
  // nobody can have subscribed yet.
  source_status.update([&](ServiceStatus& status) {
    status.horizons.period = duration_cast<seconds>(settings.trajectory_period);
    status.dsn.period = duration_cast<seconds>(settings.dsn_period);
    status.catalogue.period = duration_cast<seconds>(settings.missions_period);
    status.catalogue.configured = loader.has_source();
  });
}

// Uses one clock reading for the whole attempt. A success leaves last_error and its text in place,
// so comparing last_success with last_error tells which outcome is newer. The next attempt is
// overwritten each time, and passing none clears an earlier plan.
void DataService::record_attempt(SourceStatus ServiceStatus::*source, std::optional<std::string> error,
                                 std::optional<time::Instant> next_attempt) {
  const auto at = time::now();
  update_status(source, [&](SourceStatus& status) {
    if (error) {
      status.last_error = at;
      status.error = std::move(error);
    } else {
      status.last_success = at;
    }
    status.next_attempt = next_attempt;
  });
}

std::expected<std::shared_ptr<DataService>, StartError> DataService::create(ServiceSettings settings) {
  // The text is fixed at build time: a build whose catalogue does not read
  // must fail at start rather than run without its missions.
  auto missions = missions_config::read_bundled_missions();
  if (!missions) {
    auto error = StartError::bundled_catalogue(missions.error().text);
    log::error(missions_config::kLogTarget, "{}", error.display());
    return std::unexpected(std::move(error));
  }
  log::info(kLogTarget, "Loaded {} bundled missions", missions->size());

  // The receivers made with the channels are dropped here: the channels start
  // with none, and a send before the first subscription fails harmlessly.
  auto dsn_sender = runtime::broadcast::channel<models::DsnStatus>(16).first;
  auto missions_sender = runtime::broadcast::channel<CatalogueChanged>(4).first;

  // The first client starts the HTTP engine; the endpoint warnings follow its
  // start line in the log.
  auto horizons_client =
      horizons::HorizonsClient::create(chosen_endpoint(settings.horizons_url, default_horizons_url()));
  // Unlike the two catalogue faults, this one carries no cause and is not logged here; the caller
  // only gets the error.
  if (!horizons_client) return std::unexpected(StartError::http_client());
  warn_if_unencrypted(settings.horizons_url, kHorizonsUrlVariable, "zenvara_core::horizons");
  warn_if_unencrypted(settings.dsn_url, kDsnUrlVariable, "zenvara_core::dsn");
  auto dsn_client = dsn::DsnClient::create(chosen_endpoint(settings.dsn_url, default_dsn_url()));
  if (!dsn_client) return std::unexpected(StartError::http_client());

  // A loader given in the settings takes precedence; the environment and the build's default
  // address are consulted only without one.
  std::optional<missions_config::MissionsLoader> loader = settings.loader;
  if (!loader) {
    auto chosen = missions_config::MissionsLoader::from_environment(settings.missions_config, default_missions_url());
    if (!chosen) {
      auto error = StartError::missions_client(chosen.error().text);
      log::error(missions_config::kLogTarget, "{}", error.display());
      return std::unexpected(std::move(error));
    }
    loader = std::move(*chosen);
  }

  // The settings are moved last, after the endpoints, the warnings and the loader choice have read
  // them.
  return std::make_shared<DataService>(std::move(*missions), std::move(dsn_sender), std::move(missions_sender),
                                       std::move(*horizons_client), std::move(*dsn_client), std::move(*loader),
                                       std::move(settings));
}

std::vector<models::Mission> DataService::missions() const {
  // The copy is complete and the catalogue released before the approach times are read, so the two
  // stores are never held together. If the catalogue changes in between, an approach whose key
  // matches no milestone in the copy is simply not used.
  auto list = catalogue.copy();
  approach_times.read([&](const auto& approaches) {
    // Without approaches the list is already right, and no key need be built for each milestone.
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
  // Returns a copy made under the lock; a reference into the list could dangle once a refresh
  // replaces the catalogue. Closest approaches are not applied here, unlike in missions().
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
    // The inner scope ends the read lock before the fetch below. Held across the network wait, it
    // would keep the poll loop from storing a snapshot until the fetch ended.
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

bool DataService::names_series(std::string_view key) const {
  return catalogue.read([&](const auto& list) { return series_kind(list, key).has_value(); });
}

// Takes the key by value because the coroutine may suspend while a writer holds the store; its
// frame then owns the text, where a view could outlive the caller's string.
asio::awaitable<std::vector<horizons::TrajectoryPoint>> DataService::trajectory(std::string key) {
  std::vector<horizons::TrajectoryPoint> samples;
  // The catalogue is released before the store is taken.
  if (!names_series(key)) co_return samples;
  auto guard = co_await trajectory_store.read();
  for (const auto& point : *guard) {
    if (point.series_key == key) samples.push_back(point);
  }
  co_return samples;
}

}  // namespace zenvara_core::service
