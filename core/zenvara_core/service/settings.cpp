#include "zenvara_core/service/settings.hpp"

#include "zenvara_core/dsn/dsn_client.hpp"
#include "zenvara_core/horizons/client.hpp"

// Only this file is compiled with the build's version and origins: the rest
// of the program asks the functions below.
#if !defined(ORBELIN_VERSION) || !defined(ORBELIN_HORIZONS_ORIGIN) || !defined(ORBELIN_DSN_ORIGIN) || \
    !defined(ORBELIN_MISSIONS_ORIGIN)
#error "ORBELIN_VERSION and the ORBELIN_*_ORIGIN endpoints must be defined by the build"
#endif

namespace zenvara_core::service {
namespace {

std::optional<std::string> set_and_non_empty(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string_view version() { return ORBELIN_VERSION; }

std::string default_horizons_url() { return std::string(ORBELIN_HORIZONS_ORIGIN) + std::string(horizons::kEndpointPath); }

std::string default_dsn_url() { return std::string(ORBELIN_DSN_ORIGIN) + std::string(dsn::kFeedPath); }

std::optional<std::string> default_missions_url() {
  const std::string_view origin = ORBELIN_MISSIONS_ORIGIN;
  if (origin.empty()) return std::nullopt;
  return std::string(origin) + missions_config::kEndpointPath;
}

ServiceSettings ServiceSettings::from_environment(const EnvironmentLookup& lookup) {
  ServiceSettings settings;
  settings.horizons_url = set_and_non_empty(lookup, kHorizonsUrlVariable);
  settings.dsn_url = set_and_non_empty(lookup, kDsnUrlVariable);
  settings.missions_config = missions_config::LoaderEnvironment::read(lookup);
  return settings;
}

}  // namespace zenvara_core::service
