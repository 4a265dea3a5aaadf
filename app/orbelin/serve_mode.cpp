#include "orbelin/serve_mode.hpp"

#include <ifaddrs.h>
#include <unistd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "serve/server.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/refresh_loops.hpp"

namespace zenvara_app {
namespace {

// Browsers answer a close frame at once; a client that does not is not waited for.
constexpr std::chrono::milliseconds kCloseGrace{500};

// Every WebSocket client holds a descriptor; the usual soft limit of 1024
// would turn clients away long before the server's own cap does.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

// The names under which other machines may reach this one: its host name,
// and that name on the local network (mDNS).
std::vector<std::string> machine_names() {
  std::vector<std::string> names;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return names;
  std::string host(name);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  names.push_back(host);
  if (host.find('.') == std::string::npos) names.push_back(host + ".local");
  return names;
}

// The addresses under which other machines may reach this one.
std::vector<std::string> public_urls(std::uint16_t port, bool ipv6) {
  std::vector<std::string> urls;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return urls;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && !(ipv6 && family == AF_INET6)) continue;
    auto* address = g_inet_address_new_from_bytes(
        family == AF_INET ? reinterpret_cast<const guint8*>(&reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr)
                          : reinterpret_cast<const guint8*>(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr),
        family == AF_INET ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6);
    if (!g_inet_address_get_is_loopback(address) && !g_inet_address_get_is_link_local(address)) {
      gchar* text = g_inet_address_to_string(address);
      urls.push_back(family == AF_INET ? fmt::format("http://{}:{}/", text, port)
                                       : fmt::format("http://[{}]:{}/", text, port));
      g_free(text);
    }
    g_object_unref(address);
  }
  freeifaddrs(list);
  return urls;
}

void announce(const serve::ListenAddress& address, const serve::Server& server) {
  namespace log = zenvara_core::log;
  if (address.loopback()) {
    log::info(serve::kLogTarget, "Serving Orbelin on {} (this machine only)", server.url());
    return;
  }
  if (!address.any()) {
    log::warn(serve::kLogTarget, "Serving Orbelin to the network on {}: open {} in a browser", address.authority(server.port()),
              server.url());
    return;
  }
  const auto urls = public_urls(server.port(), address.ip.find(':') != std::string::npos);
  if (urls.empty()) {
    log::warn(serve::kLogTarget, "Serving Orbelin to the network on {}: open http://<this machine's address>:{}/ in a browser",
              address.authority(server.port()), server.port());
  } else {
    log::warn(serve::kLogTarget, "Serving Orbelin to the network on {}: open {} in a browser", address.authority(server.port()),
              fmt::join(urls, " or "));
  }
}

}  // namespace

void run_server(const serve::ListenAddress& address, std::optional<serve::PublicOrigin> public_origin,
                zenvara_core::service::ServiceSettings settings, std::optional<serve::PublishTarget> publish) {
  namespace log = zenvara_core::log;

  // Before any thread starts, so that every thread inherits the mask and
  // only the sigwait below takes the stop signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  raise_descriptor_limit();

  // Like the desktop app's, the runtime and the service live until the
  // process ends; nothing they run is stopped one by one.
  auto* runtime = new zenvara_core::runtime::Runtime();
  auto service = create_service_or_exit(std::move(settings));
  // Subscribed before the loops start, so that nothing they send is missed.
  auto feeds = serve::ServerFeeds::subscribe(*service);
  std::optional<serve::ServerFeeds> publish_feeds;
  if (publish) publish_feeds = serve::ServerFeeds::subscribe(*service);
  const auto config = orbelin_config();
  serve::ServerOptions options{address, page::PageAssets(config.page.bundle, config.page.root, config.page.entry),
                               config.page.policy, {}, std::move(public_origin), machine_names()};
  auto server = serve::Server::start(std::move(options), service, runtime->executor(), std::move(feeds));
  if (!server) {
    log::error(serve::kLogTarget, "Unable to serve: {}", server.error());
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
  }
  std::shared_ptr<serve::Publisher> publisher;
  if (publish) {
    if (!publish->loopback && !publish->https) {
      log::warn(serve::kLogTarget, "Publishing to {} unencrypted: snapshots and events travel in the clear", publish->loggable);
    }
    auto started =
        serve::Publisher::start(serve::PublisherOptions{*publish}, runtime->executor(), std::move(*publish_feeds));
    if (!started) {
      log::error(serve::kLogTarget, "Unable to publish to {}: {}", publish->loggable, started.error());
      std::fflush(stdout);
      std::_Exit(EXIT_FAILURE);
    }
    publisher = std::move(*started);
    log::info(serve::kLogTarget, "Publishing DSN snapshots to {}/dsn and events to {}/events", publish->loggable,
              publish->loggable);
  }
  zenvara_core::service::start_background_tasks(runtime->executor(), service);
  announce(address, **server);

  int received = 0;
  sigwait(&stop_signals, &received);
  log::info(serve::kLogTarget, "{} received: stopping", received == SIGINT ? "SIGINT" : "SIGTERM");
  (*server)->shutdown(kCloseGrace);
  std::fflush(stdout);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace zenvara_app
