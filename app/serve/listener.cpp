// The server's listener and its limits: which connections and Host names
// it takes, and how it stops.

#include <span>
#include <utility>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "serve/connection.hpp"
#include "serve/request_rules.hpp"
#include "serve/server_core.hpp"
#include "serve/websocket_frames.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve {
namespace {

namespace log = zenvara_core::log;
using detail::Clock;
using detail::count_down;
using detail::count_of;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

std::string ip_text(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

// The names a network bind answers as Host: the machine's and the public one.
std::vector<std::string> host_names_of(const ServerOptions& options) {
  auto names = options.host_names;
  if (options.public_origin) names.push_back(options.public_origin->host);
  return names;
}

}  // namespace

Server::Core::Core(ServerOptions server_options, std::shared_ptr<zenvara_core::service::DataService> data)
    : options(std::move(server_options)),
      service(std::move(data)),
      loopback(options.address.loopback()),
      host_names(host_names_of(options)),
      io(std::make_unique<asio::io_context>(1)),
      acceptor(std::make_unique<tcp::acceptor>(*io)),
      api(service) {}

Server::Core::~Core() {
  // First the loop's handlers and the coroutines they hold, while what
  // they point to is still here.
  acceptor.reset();
  io.reset();
}

bool Server::Core::host_allowed(std::string_view host) const {
  // Only HTTP/1.0 may leave Host out, and no browser does.
  if (host.empty()) return !loopback;
  if (!loopback) return network_host_allowed(host, host_names);
  if (loopback_host_allowed(host, port)) return true;
  // Behind a proxy on this machine: the public name, which it may pass on.
  return options.public_origin && network_host_allowed(host, std::span(&options.public_origin->host, 1));
}

void Server::Core::admit(tcp::socket socket) {
  std::error_code error;
  const auto remote = socket.remote_endpoint(error);
  if (error) return;  // gone already
  auto address = ip_text(remote.address());
  auto peer = remote.address().is_v6() && !remote.address().to_v6().is_v4_mapped()
                  ? fmt::format("[{}]:{}", address, remote.port())
                  : fmt::format("{}:{}", address, remote.port());
  if (stopping) return;
  const auto from_address = count_of(connections_by_address, address);
  if (connections.size() >= options.limits.max_connections ||
      from_address >= options.limits.max_connections_per_address) {
    refused_connections.warn("Refused a connection from {}: {} open already, {} of them from that address", peer,
                             connections.size(), from_address);
    return;  // the socket closes as it goes
  }
  // Responses go out in a few writes; do not let them wait for an ACK.
  socket.set_option(tcp::no_delay(true), error);
  socket.non_blocking(true, error);
  auto connection = std::make_shared<detail::Connection>(*this, std::move(socket), address, std::move(peer));
  connections.insert(connection.get());
  ++connections_by_address[address];
  zenvara_core::runtime::spawn(io->get_executor(), "serve connection", connection->run());
}

void Server::Core::forget(detail::Connection& connection) {
  if (connections.erase(&connection) == 0) return;
  count_down(connections_by_address, connection.address());
  if (clients.erase(&connection) > 0) {
    count_down(clients_by_address, connection.address());
    log::debug(kLogTarget, "Socket client on {} left ({} in all)", path_of(connection.kind()), clients.size());
  }
}

asio::awaitable<void> Server::Core::accept_loop() {
  while (acceptor->is_open()) {
    std::error_code error;
    tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (error) {
      // Out of descriptors, mostly: wait for some to be given back.
      accept_failures.warn("Could not take a connection: {}", error.message());
      asio::steady_timer pause(co_await asio::this_coro::executor, 100ms);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      continue;
    }
    admit(std::move(socket));
  }
}

std::expected<void, std::string> Server::Core::listen() {
  std::error_code error;
  const auto ip = asio::ip::make_address(options.address.ip, error);
  if (error) return std::unexpected(fmt::format("{} is not an IP address", options.address.ip));
  const tcp::endpoint endpoint(ip, options.address.port);
  acceptor->open(endpoint.protocol(), error);
  if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor->bind(endpoint, error);
  // A crowd of clients that connect at once must not meet a full queue.
  if (!error) acceptor->listen(1024, error);
  if (error) return std::unexpected(fmt::format("cannot listen on {}: {}", options.address.authority(), error.message()));
  port = acceptor->local_endpoint().port();
  zenvara_core::runtime::spawn(io->get_executor(), "serve listener", accept_loop());
  return {};
}

asio::awaitable<void> Server::Core::stop(std::chrono::milliseconds grace) {
  stopping = true;
  std::error_code ignored;
  acceptor->close(ignored);
  for (detail::Connection* client : clients) client->close(close_code::going_away, "server stopping");
  asio::steady_timer wait(*io);
  const auto until = Clock::now() + grace;
  while (!clients.empty() && Clock::now() < until) {
    wait.expires_after(10ms);
    co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  for (detail::Connection* connection : connections) connection->end();
  // A request reading the data service resumes on this loop: let it end first.
  while (api.queries_running() > 0) {
    wait.expires_after(10ms);
    co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace zenvara_app::serve
