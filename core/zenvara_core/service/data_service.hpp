#pragma once
// The one object that holds the host's live data: the catalogue, the
// closest-approach times, the trajectory samples and the latest DSN snapshot,
// with the clients that fetch them and the broadcasts that announce news.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "zenvara_core/dsn/dsn_client.hpp"
#include "zenvara_core/horizons/client.hpp"
#include "zenvara_core/horizons/closest_approach.hpp"
#include "zenvara_core/missions_config/missions_loader.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/models/mission.hpp"
#include "zenvara_core/runtime/async_rw_lock.hpp"
#include "zenvara_core/runtime/broadcast.hpp"
#include "zenvara_core/runtime/wakeup.hpp"
#include "zenvara_core/service/service_status.hpp"
#include "zenvara_core/service/settings.hpp"
#include "zenvara_core/service/shared_value.hpp"

namespace zenvara_core::service {

inline constexpr const char* kLogTarget = "zenvara_core::service";

/// The empty signal sent when new closest-approach times were stored.
struct CatalogueChanged {};

/// Key of `approach_times`: the mission's id, "::" and the milestone's name.
std::string approach_key(std::string_view mission_id, std::string_view milestone_name);

/// The last whole-flight fetch of a mission: when, for which body and launch,
/// whether it failed, and how many catalogue changes of what to fetch had
/// been counted by then (`fetch_plan_changes`).
struct WholeFlightAttempt {
  time::Instant at{};
  std::int32_t naif_id = 0;
  time::Instant launch{};
  bool failed = false;
  std::uint64_t plan_changes = 0;

  bool operator==(const WholeFlightAttempt&) const = default;
};

/// A fault that keeps the service from being created. A correct build on a
/// working system never meets one; the process entry stops the program with
/// the display text.
class StartError {
 public:
  enum class Kind {
    BundledCatalogue,  // the built-in catalogue does not read
    HttpClient,        // the Horizons or DSN client's HTTP client cannot be built
    MissionsClient,    // the catalogue loader's HTTP client cannot be built
  };

  /// `cause`: the catalogue reader's error text.
  static StartError bundled_catalogue(std::string cause) { return {Kind::BundledCatalogue, std::move(cause)}; }
  static StartError http_client() { return {Kind::HttpClient, {}}; }
  /// `cause`: the HTTP client's error text.
  static StartError missions_client(std::string cause) { return {Kind::MissionsClient, std::move(cause)}; }

  Kind kind() const { return kind_; }
  const std::string& cause() const { return cause_; }

  /// "bundled missions.json should be valid: …", "HTTP client" or "failed to
  /// build HTTP client for missions config: …".
  std::string display() const;

 private:
  StartError(Kind kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}

  Kind kind_;
  std::string cause_;
};

class DataService {
 public:
  /// Parses the built-in catalogue and builds the clients and the loader as
  /// `settings` say. Fails only with faults a correct build on a working
  /// system never meets; the two about the catalogue are logged here.
  static std::expected<std::shared_ptr<DataService>, StartError> create(ServiceSettings settings = {});

  runtime::broadcast::Receiver<models::DsnStatus> subscribe_dsn() { return dsn_sender.subscribe(); }
  runtime::broadcast::Receiver<CatalogueChanged> subscribe_missions() { return missions_sender.subscribe(); }
  runtime::broadcast::Receiver<TrajectoriesStored> subscribe_trajectories() { return trajectories_sender.subscribe(); }
  runtime::broadcast::Receiver<ServiceStatus> subscribe_status() { return status_sender.subscribe(); }

  /// How fresh each source's data is.
  ServiceStatus status() const { return source_status.copy(); }
  /// Changes one source's status and, when that changed anything, sends the
  /// whole status on `status_sender`.
  template <typename F>
  void update_status(SourceStatus ServiceStatus::*source, F&& change) {
    ServiceStatus before;
    const auto after = source_status.update([&](ServiceStatus& status) {
      before = status;
      std::forward<F>(change)(status.*source);
    });
    if (after != before) (void)status_sender.send(after);
  }
  /// One attempt's outcome: a success now, or a failure now with its text;
  /// with the instant of the next attempt, when one is planned.
  void record_attempt(SourceStatus ServiceStatus::*source, std::optional<std::string> error,
                      std::optional<time::Instant> next_attempt);

  /// The catalogue with the stored closest-approach instants applied to the
  /// milestones they belong to.
  std::vector<models::Mission> missions() const;
  /// The first mission with exactly this id, as stored.
  std::optional<models::Mission> mission(std::string_view id) const;
  /// The stored snapshot; before the first successful poll, one fetched now
  /// (not stored), or an empty one at the current time when that fails.
  asio::awaitable<models::DsnStatus> dsn_status();
  /// Whether `key` names a series of the catalogue (series_key.hpp), stored
  /// or not.
  bool names_series(std::string_view key) const;
  /// Copies of the samples stored under `key`, in stored order; none when the
  /// key names no series of the catalogue or its samples are not stored yet.
  /// What both the page's command and the web server answer.
  asio::awaitable<std::vector<horizons::TrajectoryPoint>> trajectory(std::string key);

  /// Counts a catalogue change that changed what is asked of Horizons: a
  /// whole flight whose last fetch failed may then be fetched before its day
  /// is over.
  void fetch_plan_changed() { fetch_plan_changes.fetch_add(1); }

  // The stores. Each is only copied out or replaced whole, never held across
  // a network wait, and no code holds two at once. Written by the loops:
  // `catalogue` by the catalogue refresh, `approach_times` and
  // `trajectory_store` by the trajectory refresh, `dsn_snapshot` by the DSN poll.
  SharedValue<std::vector<models::Mission>> catalogue;
  SharedValue<std::map<std::string, horizons::ClosestApproach>> approach_times;
  runtime::AsyncRwLock<std::vector<horizons::TrajectoryPoint>> trajectory_store;
  runtime::AsyncRwLock<std::optional<models::DsnStatus>> dsn_snapshot;
  // Written by the three loops, each for its own source.
  SharedValue<ServiceStatus> source_status;
  // The trajectory refresh's record of the whole flights it asked for, by
  // mission id, so that each is fetched at most once a day.
  SharedValue<std::map<std::string, WholeFlightAttempt>> whole_flight_attempts;
  std::atomic<std::uint64_t> fetch_plan_changes{0};

  // Sending never waits; a send with no receiver fails and every sender here
  // ignores that. Capacities 16 and 4.
  runtime::broadcast::Sender<models::DsnStatus> dsn_sender;
  runtime::broadcast::Sender<CatalogueChanged> missions_sender;
  /// After every store of trajectory samples, with the keys fetched anew. Capacity 4.
  runtime::broadcast::Sender<TrajectoriesStored> trajectories_sender =
      runtime::broadcast::channel<TrajectoriesStored>(4).first;
  /// Every change of `source_status`. Capacity 16.
  runtime::broadcast::Sender<ServiceStatus> status_sender = runtime::broadcast::channel<ServiceStatus>(16).first;

  /// Asks the trajectory loop for a refresh before its next tick.
  runtime::Wakeup trajectory_refresh_request;

  const horizons::HorizonsClient horizons_client;
  const dsn::DsnClient dsn_client;
  const missions_config::MissionsLoader loader;
  const ServiceSettings settings;

  DataService(std::vector<models::Mission> catalogue, runtime::broadcast::Sender<models::DsnStatus> dsn_sender,
              runtime::broadcast::Sender<CatalogueChanged> missions_sender, horizons::HorizonsClient horizons_client,
              dsn::DsnClient dsn_client, missions_config::MissionsLoader loader, ServiceSettings settings);
};

}  // namespace zenvara_core::service
