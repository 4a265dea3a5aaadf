#pragma once
// Where a replacement for the built-in catalogue comes from, chosen once at
// start, and the loading of one catalogue from there on request.

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zenvara_core/http/client.hpp"
#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::missions_config {

/// Log target of every catalogue-loading record.
inline constexpr const char* kLogTarget = "zenvara_core::missions_config";

/// Path of the remote catalogue endpoint under its origin.
inline constexpr const char* kEndpointPath = "/api/missions-config";

/// The default endpoint of this build: the configured origin and
/// `kEndpointPath`, or nothing when the build names no catalogue origin (the
/// default), so that only the built-in catalogue is used unless a variable
/// says otherwise.
std::optional<std::string> default_missions_url();

/// Total time-out and user agent of the remote source's client.
http::ClientOptions remote_client_options();

/// The two variables that choose the source, as read from the environment.
/// A value that is not valid UTF-8 counts as unset.
struct LoaderEnvironment {
  std::optional<std::string> missions_config_path;  // MISSIONS_CONFIG_PATH
  std::optional<std::string> missions_config_url;   // MISSIONS_CONFIG_URL

  static LoaderEnvironment read();
};

/// Loads catalogues from one source fixed at creation. Keeps nothing between
/// calls: every call reads the file or fetches the URL in full. Read-only after
/// creation, so it may be shared; calls are not expected to overlap.
class MissionsLoader {
 public:
  /// No replacement source: the built-in catalogue stays in force.
  struct BuiltIn {};
  /// A local catalogue file.
  struct File {
    std::string path;
  };
  /// A remote catalogue and the client that fetches it.
  struct Remote {
    std::string url;
    http::Client client;
  };
  using Source = std::variant<BuiltIn, File, Remote>;

  explicit MissionsLoader(Source source) : source_(std::move(source)) {}

  /// Reads MISSIONS_CONFIG_PATH and MISSIONS_CONFIG_URL, chooses and logs the
  /// source. Stops the process with "failed to build HTTP client for missions
  /// config" when a remote source's client cannot be built.
  static MissionsLoader from_env();

  /// The same choice from given values, with `default_url` standing for the
  /// build's default endpoint. Fails only when the client of a remote source
  /// cannot be built.
  static std::expected<MissionsLoader, http::Error> from_environment(
      const LoaderEnvironment& environment,
      const std::optional<std::string>& default_url = default_missions_url());

  /// One catalogue from the source, in document order (possibly empty), or
  /// nothing for `BuiltIn` and for any failure, which is logged here.
  asio::awaitable<std::optional<std::vector<models::Mission>>> try_load() const;

  const Source& source() const { return source_; }

 private:
  Source source_;
};

}  // namespace zenvara_core::missions_config
