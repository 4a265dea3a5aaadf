#include "zenvara_core/service/settings.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_core::service {
namespace {

using Variables = std::map<std::string, std::string>;

// A process environment that holds exactly `variables`.
EnvironmentLookup environment(const Variables& variables) {
  return [variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(ServiceSettings, FromEnvironmentTakesTheEndpointVariablesWhenSetAndNonEmpty) {
  struct Case {
    const char* name;
    Variables variables;
    std::optional<std::string> horizons_url;
    std::optional<std::string> dsn_url;
    std::optional<std::string> missions_config_path;
    std::optional<std::string> missions_config_url;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      {"nothing set", {}, none, none, none, none},
      {"empty endpoints count as unset", {{"ORBELIN_HORIZONS_URL", ""}, {"ORBELIN_DSN_URL", ""}}, none, none, none, none},
      {"endpoints replaced whole",
       {{"ORBELIN_HORIZONS_URL", "https://mirror.example/api/horizons.api"},
        {"ORBELIN_DSN_URL", "http://127.0.0.1:8089/mirror/feed.xml"}},
       "https://mirror.example/api/horizons.api", "http://127.0.0.1:8089/mirror/feed.xml", none, none},
      // Empty catalogue variables mean something to the loader: kept.
      {"catalogue variables empty", {{"MISSIONS_CONFIG_PATH", ""}, {"MISSIONS_CONFIG_URL", ""}}, none, none, "", ""},
      {"catalogue variables set",
       {{"MISSIONS_CONFIG_PATH", "/data/missions.json"}, {"MISSIONS_CONFIG_URL", "https://127.0.0.1:9/c.json"}},
       none, none, "/data/missions.json", "https://127.0.0.1:9/c.json"},
      {"catalogue variables not UTF-8 count as unset",
       {{"MISSIONS_CONFIG_PATH", "/data/\xff.json"}, {"MISSIONS_CONFIG_URL", "https://\xff/"}}, none, none, none, none},
      {"other variables are not read", {{"ORBELIN_HORIZONS", "x"}, {"DSN_URL", "x"}, {"SPDLOG_LEVEL", "warn"}}, none,
       none, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settings = ServiceSettings::from_environment(environment(c.variables));
    EXPECT_EQ(settings.horizons_url, c.horizons_url);
    EXPECT_EQ(settings.dsn_url, c.dsn_url);
    EXPECT_EQ(settings.missions_config.missions_config_path, c.missions_config_path);
    EXPECT_EQ(settings.missions_config.missions_config_url, c.missions_config_url);
    // Nothing else comes from the environment.
    EXPECT_FALSE(settings.loader);
    EXPECT_EQ(settings.dsn_period, ServiceSettings{}.dsn_period);
    EXPECT_EQ(settings.trajectory_period, ServiceSettings{}.trajectory_period);
    EXPECT_EQ(settings.missions_period, ServiceSettings{}.missions_period);
    EXPECT_EQ(settings.request_pause, ServiceSettings{}.request_pause);
  }
}

TEST(ServiceSettings, BuildEndpointsEndInTheServicesPaths) {
  EXPECT_TRUE(default_horizons_url().ends_with("/api/horizons.api")) << default_horizons_url();
  EXPECT_TRUE(default_dsn_url().ends_with("/dsn/data/dsn.xml")) << default_dsn_url();
  if (const auto missions = default_missions_url()) {
    // A packager's build names its own catalogue service (https, checked when configuring).
    EXPECT_TRUE(missions->starts_with("https://")) << *missions;
    EXPECT_TRUE(missions->ends_with("/api/missions-config")) << *missions;
  }
}

ServiceSettings unreachable_endpoints() {
  ServiceSettings settings;
  settings.horizons_url = "https://127.0.0.1:9/api/horizons.api";
  settings.dsn_url = "https://127.0.0.1:9/dsn/data/dsn.xml";
  return settings;
}

TEST(ServiceSettings, WithoutCatalogueVariablesADefaultBuildUsesTheBuiltInCatalogueOnly) {
  log::Capture capture;
  const auto service = DataService::create(unreachable_endpoints());
  ASSERT_TRUE(service) << service.error().display();
  const auto& source = (*service)->loader.source();
  if (const auto url = default_missions_url()) {
    const auto* remote = std::get_if<missions_config::MissionsLoader::Remote>(&source);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->url, *url);
  } else {
    EXPECT_TRUE(std::holds_alternative<missions_config::MissionsLoader::BuiltIn>(source));
    EXPECT_EQ(capture.messages(missions_config::kLogTarget),
              std::vector<std::string>{"Missions config source: bundled only"});
  }
}

TEST(ServiceSettings, EndpointsThatAreNotHttpsAreTakenWithOneWarningWithoutCredentials) {
  ServiceSettings settings = unreachable_endpoints();
  log::Capture quiet;
  const auto secure = DataService::create(settings);
  ASSERT_TRUE(secure);
  EXPECT_EQ((*secure)->dsn_client.url(), "https://127.0.0.1:9/dsn/data/dsn.xml");
  EXPECT_TRUE(quiet.messages("zenvara_core::horizons").empty());
  EXPECT_TRUE(quiet.messages("zenvara_core::dsn").empty());

  // Plain http still works (offline stand-ins).
  settings.horizons_url = "http://me:secret@127.0.0.1:8080/mirror/horizons.api";
  settings.dsn_url = "http://127.0.0.1:8089/mirror/feed.xml";
  log::Capture capture;
  const auto plain = DataService::create(settings);
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->dsn_client.url(), "http://127.0.0.1:8089/mirror/feed.xml");
  const std::string horizons_warning =
      "ORBELIN_HORIZONS_URL is not https (http://***@127.0.0.1:8080/mirror/horizons.api): its answers arrive "
      "unencrypted and can be changed on the way";
  const std::string dsn_warning =
      "ORBELIN_DSN_URL is not https (http://127.0.0.1:8089/mirror/feed.xml): its answers arrive unencrypted and "
      "can be changed on the way";
  EXPECT_EQ(capture.messages("zenvara_core::horizons"), std::vector<std::string>{horizons_warning});
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_core::horizons", horizons_warning));
  EXPECT_EQ(capture.messages("zenvara_core::dsn"), std::vector<std::string>{dsn_warning});
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_core::dsn", dsn_warning));
}

TEST(ServiceSettings, WithoutEndpointVariablesTheBuildsEndpointsAreUsed) {
  log::Capture capture;
  const auto service = DataService::create(ServiceSettings::from_environment(environment({})));
  ASSERT_TRUE(service);
  EXPECT_EQ((*service)->dsn_client.url(), default_dsn_url());
  EXPECT_TRUE(capture.messages("zenvara_core::horizons").empty());
  EXPECT_TRUE(capture.messages("zenvara_core::dsn").empty());
}

TEST(StartError, DisplaysTheFatalTexts) {
  EXPECT_EQ(StartError::bundled_catalogue("Mission field \"id\": expected a string, found a number at line 1 column 9")
                .display(),
            "bundled missions.json should be valid: Mission field \"id\": expected a string, found a number at line 1 "
            "column 9");
  EXPECT_EQ(StartError::http_client().display(), "HTTP client");
  EXPECT_EQ(StartError::missions_client("Could not create a curl handle").display(),
            "failed to build HTTP client for missions config: Could not create a curl handle");
}

}  // namespace
}  // namespace zenvara_core::service
