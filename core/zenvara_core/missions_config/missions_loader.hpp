#pragma once
// Where a replacement for the built-in catalogue comes from, chosen once at
// start, and the loading of one catalogue from there on request.

#include <asio/awaitable.hpp>
#include <expected>
#include <functional>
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

/// Total time-out and user agent of the remote source's client.
http::ClientOptions remote_client_options();

/// The two variables that choose the source, as the process's environment
/// holds them.
struct LoaderEnvironment {
  std::optional<std::string> missions_config_path;  // MISSIONS_CONFIG_PATH
  std::optional<std::string> missions_config_url;   // MISSIONS_CONFIG_URL

  /// The two variables through `lookup` (a variable's value, or null when it
  /// is not set). A value that is not valid UTF-8 counts as unset.
  static LoaderEnvironment read(const std::function<const char*(const char* name)>& lookup);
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

  /// Chooses the source from the two variables, with `default_url` the
  /// build's default endpoint (nothing when it has none), and logs the choice.
  /// Fails only when the client of a remote source cannot be built.
  static std::expected<MissionsLoader, http::Error> from_environment(const LoaderEnvironment& environment,
                                                                     const std::optional<std::string>& default_url);

  /// One catalogue from the source, in document order (possibly empty), or
  /// nothing for `BuiltIn` and for any failure, which is logged here.
  asio::awaitable<std::optional<std::vector<models::Mission>>> try_load() const;

  const Source& source() const { return source_; }
  /// Whether a replacement catalogue is loaded at all (a file or a URL).
  bool has_source() const { return !std::holds_alternative<BuiltIn>(source_); }

 private:
  Source source_;
};

}  // namespace zenvara_core::missions_config
