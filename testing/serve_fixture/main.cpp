// orbelin-serve-fixture: runs the host of `orbelin --serve` as the product
// does (settings from the environment, the same logging), but with the
// loops' periods taken from the command line, so that a browser test sees
// several refreshes in a minute. For tests only.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orbelin/serve_mode.hpp"
#include "serve/listen_address.hpp"
#include "shell/glib_log.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/service/settings.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: orbelin-serve-fixture --serve [ADDRESS:]PORT [--dsn-period-ms N] [--trajectory-period-ms N]\n"
    "                             [--missions-period-ms N] [--request-pause-ms N]\n"
    "                             [--trajectory-retry-delay-ms N] [--catalogue-refresh-delay-ms N]\n"
    "                             [--public-origin URL] [--publish URL]\n"
    "Serves as `orbelin --serve` does, with these periods (milliseconds) in\n"
    "place of the product's. The environment is read as orbelin reads it.\n";

using std::chrono::milliseconds;

// Ties a flag's name to the settings member it overrides. The pointer to member lets one branch in
// main handle the whole table, so a new period needs a row here and a line in kUsage, but no new
// parsing code.
struct PeriodFlag {
  std::string_view name;
  milliseconds zenvara_core::service::ServiceSettings::*setting;
  bool zero_allowed;  // a zero period would make its loop spin; a zero pause or delay is fine
};

constexpr PeriodFlag kPeriodFlags[] = {
    {"--dsn-period-ms", &zenvara_core::service::ServiceSettings::dsn_period, false},
    {"--trajectory-period-ms", &zenvara_core::service::ServiceSettings::trajectory_period, false},
    {"--missions-period-ms", &zenvara_core::service::ServiceSettings::missions_period, false},
    {"--request-pause-ms", &zenvara_core::service::ServiceSettings::request_pause, true},
    {"--trajectory-retry-delay-ms", &zenvara_core::service::ServiceSettings::trajectory_retry_delay, true},
    {"--catalogue-refresh-delay-ms", &zenvara_core::service::ServiceSettings::catalogue_refresh_delay, true},
};

// Returns 2, so a caller can tell a bad command line from the EXIT_FAILURE of a logging setup that
// failed. The precision in the format is needed because a string_view need not end in a null
// character.
int usage_error(std::string_view what) {
  std::fprintf(stderr, "orbelin-serve-fixture: %.*s\n%.*s", static_cast<int>(what.size()), what.data(),
               static_cast<int>(kUsage.size()), kUsage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
  // The environment is read before the flags, so a period given on the command line replaces the
  // one from the environment, and periods without a flag keep what was read here.
  auto settings = zenvara_core::service::ServiceSettings::from_environment(environment);
  std::optional<zenvara_app::serve::ListenAddress> address;
  std::optional<zenvara_app::serve::PublicOrigin> public_origin;
  std::optional<zenvara_app::serve::PublishTarget> publish;
  // Apart from help, arguments come in pairs of flag and value, and the loop steps over the value
  // itself. A flag given twice keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Help is tested before the check for a value, since it takes none and may be the last
    // argument.
    if (flag == "--help" || flag == "-h") {
      // fputs needs a terminating null, which kUsage has because it views a whole string literal.
      std::fputs(kUsage.data(), stdout);
      return EXIT_SUCCESS;
    }
    // This comes before the name is looked up, so an unknown word in last place is reported as
    // needing a value.
    if (i + 1 >= argc) return usage_error(std::string(flag) + " needs a value");
    const std::string_view value = argv[++i];
    if (flag == "--serve") {
      auto parsed = zenvara_app::serve::parse_listen_address(value);
      if (!parsed) return usage_error("--serve " + parsed.error());
      address = *parsed;
    } else if (flag == "--public-origin") {
      auto parsed = zenvara_app::serve::parse_public_origin(value);
      if (!parsed) return usage_error("--public-origin " + parsed.error());
      public_origin = std::move(*parsed);
    } else if (flag == "--publish") {
      auto parsed = zenvara_app::serve::parse_publish_url(value);
      if (!parsed) return usage_error("--publish " + parsed.error());
      publish = std::move(*parsed);
    } else {
      // The search compares each row's name with the flag, and the end of the array means no row
      // matched.
      const auto* known = std::ranges::find(kPeriodFlags, flag, &PeriodFlag::name);
      if (known == std::end(kPeriodFlags)) return usage_error("unknown argument: " + std::string(flag));
      const auto ms = zenvara_core::text::read_integer<std::int64_t>(value);
      // Text that is no integer and negative numbers are refused for the whole table; zero depends
      // on the row. So --request-pause-ms 0 is accepted, while --dsn-period-ms 0 is an error.
      if (!ms || *ms < 0 || (*ms == 0 && !known->zero_allowed)) {
        return usage_error(std::string(flag) + ": not a valid number of milliseconds: " + std::string(value));
      }
      settings.*(known->setting) = milliseconds{*ms};
    }
  }
  // Checked after the loop so that flags may come in any order. The dereference in the call to
  // run_server relies on it.
  if (!address) return usage_error("--serve is required");

  namespace log = zenvara_core::log;
  // Logging is set up before the server starts, and GLib's messages are forwarded only once the
  // log itself is installed, as the second call is skipped when the first fails.
  if (!log::try_install(log::Settings::from_environment(environment)) || !zenvara_app::shell::forward_glib_log()) {
    std::fputs("Unable to install global subscriber\n", stderr);
    return EXIT_FAILURE;
  }
  zenvara_app::run_server(*address, std::move(public_origin), std::move(settings), std::move(publish));
}
