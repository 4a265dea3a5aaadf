#pragma once
// What a process entry hands the data service: the build's own version and
// endpoints, and the settings that the environment chooses at start-up, read
// once by `main` and passed down, so that no client or loader reads the
// environment itself.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zenvara_core/missions_config/missions_loader.hpp"

namespace zenvara_core::service {

/// This build's version ("0.4.7" for the shipped one): what the page shows and
/// --version prints.
std::string_view version();

/// The build's endpoints, used where the environment names none: the Horizons
/// API and the DSN Now feed on their build-time origins, and the remote
/// catalogue, which only a build that names a catalogue origin of its
/// packager's own has (the default names none).
std::string default_horizons_url();
std::string default_dsn_url();
std::optional<std::string> default_missions_url();

/// Variables that, set and non-empty, replace an endpoint of the build
/// (mirrors, offline stand-ins).
inline constexpr const char* kHorizonsUrlVariable = "ORBELIN_HORIZONS_URL";
inline constexpr const char* kDsnUrlVariable = "ORBELIN_DSN_URL";

/// How a process entry reads its environment: a variable's value, or null
/// when it is not set (`std::getenv`, or a table in tests).
using EnvironmentLookup = std::function<const char*(const char* name)>;

/// How often the loops run and where the clients go. The defaults are the
/// product's; tests shorten the periods and point the clients at a stand-in.
struct ServiceSettings {
  std::chrono::milliseconds dsn_period{15'000};
  std::chrono::milliseconds trajectory_period{1'800'000};
  std::chrono::milliseconds missions_period{3'600'000};
  /// After every mission fetch, Moon fetch and approach search.
  std::chrono::milliseconds request_pause{500};
  /// A catalogue that changes what to fetch is followed by a trajectory
  /// refresh this long after the change (a burst of changes makes one).
  std::chrono::milliseconds catalogue_refresh_delay{2'000};
  /// A trajectory refresh in which every request failed is tried again this
  /// long after it ended, rather than a whole period later.
  std::chrono::milliseconds trajectory_retry_delay{300'000};
  /// After each trajectory refresh, fetch the whole flight of every mission
  /// that has one, at most once a day each. Tests that follow the other
  /// series alone turn it off.
  bool whole_flights = true;
  /// Replace the build's endpoints (`ORBELIN_HORIZONS_URL`, `ORBELIN_DSN_URL`).
  /// One that is not https is taken, with a warning when the service is created.
  std::optional<std::string> horizons_url;
  std::optional<std::string> dsn_url;
  /// Chooses where a replacement catalogue comes from
  /// (`MISSIONS_CONFIG_PATH`, `MISSIONS_CONFIG_URL`).
  missions_config::LoaderEnvironment missions_config;
  /// Replaces the loader that `missions_config` would choose.
  std::optional<missions_config::MissionsLoader> loader;

  /// The product's settings with what the environment chooses: the two
  /// endpoint variables when set and non-empty, and the catalogue loader's
  /// two variables. Reads nothing but `lookup` and logs nothing.
  static ServiceSettings from_environment(const EnvironmentLookup& lookup);
};

}  // namespace zenvara_core::service
