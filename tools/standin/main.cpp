// orbelin-standin: serves the stand-in for the Horizons API, the DSN Now feed
// and the remote catalogue on 127.0.0.1 until SIGINT or SIGTERM, so that the
// app and orbelin-tool can run with no internet.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "standin/standin.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: orbelin-standin [--port N]\n"
    "Serves the Horizons API, the DSN Now feed and the catalogue endpoint on\n"
    "127.0.0.1 (an ephemeral port unless --port is given) until interrupted,\n"
    "and prints the environment that points Orbelin at them. Knobs for tests:\n"
    "  GET /standin/offline?on=1|0          the three services stop (or start)\n"
    "                                       answering: connections close at once\n"
    "  GET /standin/course?naif=ID&km=D     positions of body ID move D km out of\n"
    "                                       the ecliptic plane (0: back)\n";

// The switch has no default, so a compiler can warn when a new enumerator lacks a name; the final
// return covers values outside the enumeration.
std::string_view service_name(standin::Service service) {
  switch (service) {
    case standin::Service::horizons: return "horizons";
    case standin::Service::dsn: return "dsn";
    case standin::Service::missions: return "missions";
    case standin::Service::control: return "control";
    case standin::Service::other: return "other";
  }
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  // Stays 0, which asks for an ephemeral port, unless --port sets it.
  std::uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    }
    // A trailing --port without a value fails this test and is reported below as an unknown
    // argument.
    if (arg == "--port" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      // The end pointer must have reached the terminator, so "80x" is refused. A number too large
      // for strtoul comes back as its maximum and fails the range check, which also keeps the cast
      // to 16 bits from losing digits.
      if (value.empty() || *end != '\0' || n > 65535) {
        fmt::print(stderr, "orbelin-standin: not a port: {}\n{}", value, kUsage);
        return 2;
      }
      port = static_cast<std::uint16_t>(n);
      continue;
    }
    fmt::print(stderr, "orbelin-standin: unknown argument: {}\n{}", arg, kUsage);
    return 2;
  }

  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  standin::Options options;
  options.port = port;
  // Requests are logged to standard error, leaving standard output to the addresses printed below.
  // The question mark appears only when there is a query.
  options.on_request = [](const standin::LoggedRequest& request) {
    fmt::print(stderr, "{} {}{}{}\n", service_name(request.service), request.path, request.query.empty() ? "" : "?",
               request.query);
  };
  auto started = standin::Standin::start(std::move(options));
  if (!started) {
    fmt::print(stderr, "orbelin-standin: {}\n", started.error());
    return 1;
  }
  // Only a reference: the started object keeps ownership, so it has to stay alive until main
  // returns.
  const auto& server = **started;
  fmt::print("Horizons API:  {}\n", server.horizons_url());
  fmt::print("DSN Now feed:  {}\n", server.dsn_url());
  fmt::print("Catalogue:     {}\n", server.missions_url());
  // One line of NAME=value pairs, ready to be put in front of a command in a shell.
  fmt::print("ORBELIN_HORIZONS_URL={} ORBELIN_DSN_URL={} MISSIONS_CONFIG_URL={}\n", server.horizons_url(),
             server.dsn_url(), server.missions_url());
  // Standard output is usually block-buffered when it is a pipe or file. Without the flush, a
  // script waiting for the addresses could see nothing while this process sleeps in sigwait.
  std::fflush(stdout);

  int received = 0;
  // Takes a pending signal too, so one that arrived during start-up, after the mask was set, ends
  // the wait at once.
  sigwait(&stop_signals, &received);
  fmt::print(stderr, "orbelin-standin: {} received, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}
