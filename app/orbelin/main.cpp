// The orbelin executable: logging first, then the host.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "orbelin/orbelin_config.hpp"
#include "orbelin/run.hpp"
#include "orbelin/serve_mode.hpp"
#include "shell/glib_log.hpp"
#include "shell/rendering.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/service/settings.hpp"

namespace {

// The one description of the command line: --help prints it and the man
// page orbelin(1) is generated from it (help2man), so the two cannot drift.
constexpr std::string_view kHelp =
    "Usage: orbelin [OPTION]...\n"
    "Track deep-space missions live.\n"
    "\n"
    "Shows trajectories from JPL Horizons, the Deep Space Network's current\n"
    "contacts, milestones and crews in one window. One Orbelin runs per desktop\n"
    "session: starting it again brings the running window forward. Milestones\n"
    "marked notify in the catalogue are announced by desktop notifications one\n"
    "hour and ten minutes before they happen and when they do; activating one\n"
    "selects its mission.\n"
    "\n"
    "Options:\n"
    "  --no-notifications  send no desktop notifications for milestones\n"
    "  --serve [ADDRESS:]PORT  no window: serve the same live view to web browsers\n"
    "                      on PORT (0: any free port) until SIGINT or SIGTERM.\n"
    "                      ADDRESS defaults to 127.0.0.1 (this machine only);\n"
    "                      0.0.0.0 or [::] serves the network, e.g.\n"
    "                      --serve 0.0.0.0:8080. Needs no display or session bus.\n"
    "  --public-origin URL  with --serve behind a reverse proxy: the origin that\n"
    "                      browsers see, e.g. https://orbelin.example.org; its\n"
    "                      name is answered as Host and its pages may open the\n"
    "                      WebSockets\n"
    "  --publish URL       with --serve, also POST every DSN snapshot to URL/dsn\n"
    "                      and every event to URL/events, for a pub/sub server\n"
    "                      that fans them out (e.g. http://127.0.0.1:8089/pub)\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n"
    "\n"
    "Environment:\n"
    "  MISSIONS_CONFIG_PATH   read the mission catalogue from this file\n"
    "  MISSIONS_CONFIG_URL    fetch the catalogue from this URL (empty: built-in only)\n"
    "  ORBELIN_HORIZONS_URL   Horizons API endpoint (mirror or offline stand-in)\n"
    "  ORBELIN_DSN_URL        DSN Now feed URL (mirror or offline stand-in)\n"
    "  ORBELIN_RENDERING      \"gpu\" or \"software\" (default: chosen by the display's GL)\n"
    "  SPDLOG_LEVEL           log filter, e.g. \"info,zenvara_core=debug\"\n"
    "  NO_COLOR               when set and non-empty, no colour in the log\n"
    "\n"
    "Examples:\n"
    "  $ orbelin\n"
    "  $ MISSIONS_CONFIG_PATH=my-missions.json orbelin --no-notifications\n"
    "  $ MISSIONS_CONFIG_URL= SPDLOG_LEVEL=warn orbelin\n";

// Unset or empty: chosen by the display's GL when the window is made.
zenvara_app::shell::RenderingRequest rendering_request() {
  using zenvara_app::shell::RenderingRequest;
  const char* value = std::getenv("ORBELIN_RENDERING");
  if (value == nullptr || *value == '\0') return RenderingRequest::automatic;
  // A wrong value is logged and ignored, while a wrong command-line option ends the program. The
  // warning needs the log, so this must be called after main has installed it.
  if (auto request = zenvara_app::shell::parse_rendering_request(value)) return *request;
  zenvara_core::log::warn("zenvara_app", "ORBELIN_RENDERING=\"{}\" is neither \"gpu\" nor \"software\"; ignored", value);
  return RenderingRequest::automatic;
}

}  // namespace

// Reads the options from left to right and acts on each at once, then installs the log, reads the
// settings and starts the server or the window. The order on the command line matters: with --help
// before an unusable --serve value the help is printed and the status is 0, the other way round
// the error is printed and the status is 2. A log that cannot be installed gives EXIT_FAILURE.
int main(int argc, char** argv) {
  zenvara_app::RunOptions options;
  std::optional<zenvara_app::serve::ListenAddress> serve_address;
  std::optional<zenvara_app::serve::PublicOrigin> public_origin;
  std::optional<zenvara_app::serve::PublishTarget> publish;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp.data(), stdout);
      return EXIT_SUCCESS;
    }
    if (arg == "--version" || arg == "-V") {
      const std::string_view version = zenvara_core::service::version();
      // The version is a string_view, which need not end in a null character, so its length is
      // passed as the precision.
      std::printf("orbelin %.*s\n", static_cast<int>(version.size()), version.data());
      return EXIT_SUCCESS;
    }
    if (arg == "--serve") {
      // The next argument is taken as the value whatever it looks like: in "--serve --publish" the
      // parser is given "--publish" as the address. At the end of the line it is given an empty
      // string, so a missing value is reported in the parser's own words.
      auto address = zenvara_app::serve::parse_listen_address(i + 1 < argc ? argv[i + 1] : "");
      if (!address) {
        std::fprintf(stderr, "orbelin: --serve %s\nUsage: orbelin --serve [ADDRESS:]PORT\n", address.error().c_str());
        return 2;
      }
      // A repeated option replaces the earlier value, so the last one counts. The same holds for
      // the two options below.
      serve_address = *address;
      // Steps over the value, which would otherwise be read as an option of its own in the next
      // round.
      ++i;
      continue;
    }
    if (arg == "--public-origin") {
      // Checked even when --serve is absent, so a malformed URL ends the program in either mode.
      // The parsed value goes to run_server alone and has no effect on the window.
      auto origin = zenvara_app::serve::parse_public_origin(i + 1 < argc ? argv[i + 1] : "");
      if (!origin) {
        std::fprintf(stderr, "orbelin: --public-origin %s\nUsage: orbelin --serve [ADDRESS:]PORT --public-origin URL\n",
                     origin.error().c_str());
        return 2;
      }
      public_origin = std::move(*origin);
      ++i;
      continue;
    }
    if (arg == "--publish") {
      // Follows the same pattern as the origin: checked here in either mode, used just by the
      // server.
      auto target = zenvara_app::serve::parse_publish_url(i + 1 < argc ? argv[i + 1] : "");
      if (!target) {
        std::fprintf(stderr, "orbelin: --publish %s\nUsage: orbelin --serve [ADDRESS:]PORT --publish URL\n",
                     target.error().c_str());
        return 2;
      }
      publish = std::move(*target);
      ++i;
      continue;
    }
    // Anything else on the command line is ignored, as it always was.
    if (arg == "--no-notifications") options.notifications = false;
  }

  // The environment is read here, once; everything below gets what it chose.
  const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
  namespace log = zenvara_core::log;
  // The log is installed first and GLib's messages are joined to it after that; if the first step
  // fails, the second is not tried. The failure is written straight to stderr because there is no
  // log to carry it.
  if (!log::try_install(log::Settings::from_environment(environment)) || !zenvara_app::shell::forward_glib_log()) {
    std::fputs("Unable to install global subscriber\n", stderr);
    return EXIT_FAILURE;
  }
  // Read after the log is in place and before the mode is chosen, so the server and the window
  // start from the same environment.
  auto settings = zenvara_core::service::ServiceSettings::from_environment(environment);
  // The settings are moved into this call, so the window path below relies on it not returning.
  // The run options are not passed on, which means --no-notifications changes nothing with
  // --serve.
  if (serve_address) zenvara_app::run_server(*serve_address, std::move(public_origin), std::move(settings),
                                             std::move(publish));
  options.service = std::move(settings);
  // Read for the window alone, so a bad ORBELIN_RENDERING draws no warning in server mode.
  options.rendering = rendering_request();
  // Should this return, main ends without a return statement, which in C++ means status 0.
  zenvara_app::run(std::move(options));
}
