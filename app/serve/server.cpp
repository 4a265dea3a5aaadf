/*
 * Runs the web server's event loop on its own thread, around a Core shared with the feed
 * forwarders. Starting binds the address, then launches the loop, then attaches the forwarders;
 * shutdown runs the stop coroutine on that loop before ending and joining the thread.
 */
#include "serve/server.hpp"

#include <future>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <fmt/format.h>

#include "serve/fan_out.hpp"
#include "serve/server_core.hpp"

namespace zenvara_app::serve {

using zenvara_core::service::DataService;

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ServerFeeds ServerFeeds::subscribe(DataService& service) {
  return ServerFeeds{service.subscribe_dsn(), service.subscribe_trajectories(), service.subscribe_missions(),
                     service.subscribe_status()};
}

std::expected<std::unique_ptr<Server>, std::string> Server::start(ServerOptions options,
                                                                 std::shared_ptr<DataService> service,
                                                                 asio::any_io_executor executor, ServerFeeds feeds) {
  auto core = std::make_shared<Core>(std::move(options), std::move(service));
  // A failed bind returns before the thread exists, so nothing needs joining.
  if (auto listening = core->listen(); !listening) return std::unexpected(listening.error());
  core->thread = std::thread([raw = core.get()] {
    // Keeps run() from returning whenever no handler is pending.
    auto work = asio::make_work_guard(*raw->io);
    raw->io->run();
  });
  detail::spawn_forwarders(executor, core, std::move(feeds));
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::~Server() { shutdown(std::chrono::milliseconds{0}); }

std::uint16_t Server::port() const { return core_->port; }

std::string Server::url() const { return fmt::format("http://{}/", core_->options.address.authority(core_->port)); }

void Server::shutdown(std::chrono::milliseconds grace) {
  if (core_->shut_down.exchange(true)) return;
  std::promise<void> stopped;
  auto done = stopped.get_future();
  // The handler ignores the exception, so a failing stop still releases the wait. Calling from the
  // loop's own thread would block the very loop that must run it.
  asio::co_spawn(*core_->io, core_->stop(grace), [&stopped](std::exception_ptr) { stopped.set_value(); });
  done.wait();
  // The work guard would otherwise keep run() going and join() waiting.
  core_->io->stop();
  core_->thread.join();
}

}  // namespace zenvara_app::serve
