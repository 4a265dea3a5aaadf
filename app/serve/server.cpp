#include "serve/server.hpp"

#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "page/content_policy.hpp"
#include "serve/http_head.hpp"
#include "serve/websocket_frames.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace zenvara_app::serve {
namespace {

namespace log = zenvara_core::log;
using zenvara_core::service::DataService;
using Clock = std::chrono::steady_clock;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "zenvara_app::serve";
// The catalogue changes hourly at most and trajectories every half hour;
// ten seconds lets a cache in front carry a crowd and still shows news soon.
constexpr std::string_view kApiCacheControl = "public, max-age=10";
// Asset names carry a hash of their content.
constexpr std::string_view kAssetCacheControl = "public, max-age=31536000, immutable";
// The status changes with every attempt of every source and carries "as_of":
// each answer is new, and a cache in front must always ask again.
constexpr std::string_view kStatusCacheControl = "no-cache";
// No page of another site may show ours in a frame.
constexpr std::string_view kFrameAncestors = "; frame-ancestors 'none'";
// Reads take at most this much at a time; a head is at most the limit.
constexpr std::size_t kReadChunk = 16 * 1024;
// Large messages go out in pieces, each counting as progress of a slow reader.
constexpr std::size_t kWriteChunk = 64 * 1024;
// After an answer that closes the connection, what the client still sends
// is read and dropped for a moment, so that closing does not reset the
// connection before the client has read the answer.
constexpr auto kLingerTime = 2s;
constexpr std::size_t kLingerBytes = 1024 * 1024;
// How long a closing WebSocket waits for the client's close frame, and how
// much else it reads (and drops) meanwhile.
constexpr auto kCloseWait = 5s;
constexpr std::size_t kCloseDrainBytes = 64 * 1024;
// Refusals are logged at most this often, each kind on its own.
constexpr auto kRefusalLogPeriod = 10s;

/// Bytes that answers and WebSocket frames share without copying.
struct Payload {
  std::shared_ptr<const void> owner;  // null for static text
  std::string_view bytes;
};

Payload payload_of(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  return Payload{owned, *owned};
}

Payload payload_of(const GBytesPtr& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return Payload{std::shared_ptr<GBytes>(g_bytes_ref(bytes.get()), g_bytes_unref), std::string_view(data, size)};
}

using Frame = std::shared_ptr<const std::string>;

Frame text_frame(std::string_view text) {
  return std::make_shared<const std::string>(server_frame(Opcode::text, text));
}

// One JSON answer, shared by every response that sends it until the data changes.
struct JsonBody {
  Payload bytes;
  std::string etag;
  bool empty_list = false;
};

std::shared_ptr<const JsonBody> json_body(std::string json) {
  auto body = std::make_shared<JsonBody>();
  body->etag = entity_tag(json);
  body->empty_list = json == "[]";
  body->bytes = payload_of(std::move(json));
  return body;
}

// What a WebSocket client is sent: DSN snapshots, or events.
enum class SocketKind { dsn, events };

const char* path_of(SocketKind kind) { return kind == SocketKind::dsn ? "/ws/dsn" : "/ws/events"; }

struct Response {
  unsigned status = 200;
  std::string_view reason = "OK";
  /// Further "Name: value\r\n" lines.
  std::string fields;
  Payload body;
  /// Content-Length is sent (all but 101 and 304).
  bool has_length = true;
  /// The connection ends after this answer.
  bool close = false;
  /// A 101: the connection is a WebSocket of this kind after it.
  std::optional<SocketKind> upgrade;

  void add(std::string_view name, std::string_view value) {
    fields.append(name).append(": ").append(value).append("\r\n");
  }
};

Response text_response(unsigned status, std::string_view reason, std::string_view text = {}) {
  Response response;
  response.status = status;
  response.reason = reason;
  response.add("Content-Type", "text/plain; charset=utf-8");
  response.body = Payload{nullptr, text.empty() ? reason : text};
  return response;
}

Response json_response(const RequestHead& head, const JsonBody& body) {
  Response response;
  response.add("ETag", body.etag);
  // An empty list means "not fetched yet": the page asks again each second
  // and must not be answered from a cache.
  response.add("Cache-Control", body.empty_list ? "no-cache" : kApiCacheControl);
  if (auto wanted = head.field("If-None-Match"); wanted && if_none_match_matches(*wanted, body.etag)) {
    response.status = 304;
    response.reason = "Not Modified";
    response.has_length = false;
    return response;
  }
  response.add("Content-Type", "application/json");
  response.body = body.bytes;
  return response;
}

// "Mon, 14 Dec 2026 19:21:33 GMT", made once a second.
class DateField {
 public:
  std::string_view now() {
    const std::time_t second = std::time(nullptr);
    if (second != second_) {
      second_ = second;
      std::tm parts{};
      gmtime_r(&second, &parts);
      char text[40];
      const auto length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
      value_.assign(text, length);
    }
    return value_;
  }

 private:
  std::time_t second_ = 0;
  std::string value_;
};

// Logs a kind of refusal at once, then at most once per period with a count
// of those left out, so that a flood of refusals is not also a flood of lines.
class RefusalLog {
 public:
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    const auto now = Clock::now();
    if (now < quiet_until_) {
      ++left_out_;
      return;
    }
    auto line = fmt::format(format, std::forward<Args>(args)...);
    if (left_out_ > 0) line += fmt::format(" ({} more like it in the last {} s)", left_out_, kRefusalLogPeriod.count());
    log::warn(kTarget, "{}", line);
    left_out_ = 0;
    quiet_until_ = now + kRefusalLogPeriod;
  }

 private:
  Clock::time_point quiet_until_{};
  std::size_t left_out_ = 0;
};

// One message of /ws/events: {"event": NAME, "payload": PAYLOAD}, the payload
// already JSON. Names are our own and need no escaping.
std::string event_message(std::string_view name, std::string_view payload) {
  return fmt::format(R"({{"event":"{}","payload":{}}})", name, payload);
}

std::string status_message(const zenvara_core::service::ServiceStatus& status) {
  return event_message("status:updated", zenvara_core::service::to_json(status, zenvara_core::time::now()));
}

std::string ip_text(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

// Mission ids, and the Moon's key of a crewed lunar mission; anything else is unknown.
bool series_exists(const DataService& service, std::string_view key) {
  if (service.mission(key)) return true;
  constexpr std::string_view kMoonSuffix = "-moon";
  if (!key.ends_with(kMoonSuffix)) return false;
  auto mission = service.mission(key.substr(0, key.size() - kMoonSuffix.size()));
  return mission && mission->mission_type == zenvara_core::models::MissionType::crewed_lunar &&
         zenvara_core::service::moon_key(mission->id) == key;
}

std::size_t count_of(const std::unordered_map<std::string, std::size_t>& table, const std::string& address) {
  const auto found = table.find(address);
  return found == table.end() ? 0 : found->second;
}

void count_down(std::unordered_map<std::string, std::size_t>& table, const std::string& address) {
  if (auto found = table.find(address); found != table.end() && --found->second == 0) table.erase(found);
}

// The names a network bind answers as Host: the machine's and the public one.
std::vector<std::string> host_names_of(const ServerOptions& options) {
  auto names = options.host_names;
  if (options.public_origin) names.push_back(options.public_origin->host);
  return names;
}

class Connection;

}  // namespace

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Core(ServerOptions server_options, std::shared_ptr<DataService> data)
      : options(std::move(server_options)),
        service(std::move(data)),
        loopback(options.address.loopback()),
        host_names(host_names_of(options)),
        io(std::make_unique<asio::io_context>(1)),
        acceptor(std::make_unique<tcp::acceptor>(*io)) {}
  ~Core() {
    // First the loop's handlers and the coroutines they hold, while what
    // they point to is still here.
    acceptor.reset();
    io.reset();
  }

  // Fixed at start.
  const ServerOptions options;
  const std::shared_ptr<DataService> service;
  const bool loopback;
  const std::vector<std::string> host_names;
  std::unique_ptr<asio::io_context> io;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::thread thread;
  std::uint16_t port = 0;
  std::atomic<bool> shut_down{false};

  // The server's thread only. The tables hold each connection while its
  // coroutine runs: keyed by the connection itself, never by its address.
  std::unordered_set<Connection*> connections;
  std::unordered_map<std::string, std::size_t> connections_by_address;
  std::unordered_set<Connection*> clients;  // WebSockets, both paths
  std::unordered_map<std::string, std::size_t> clients_by_address;
  std::size_t queries_running = 0;
  Frame latest_snapshot;
  bool stopping = false;
  DateField date;
  RefusalLog refused_connections;
  RefusalLog refused_hosts;
  RefusalLog refused_sockets;
  RefusalLog accept_failures;

  struct CachedMissions {
    std::vector<zenvara_core::models::Mission> missions;
    std::shared_ptr<const JsonBody> body;
  };
  struct CachedTrajectory {
    std::vector<zenvara_core::horizons::TrajectoryPoint> samples;
    std::shared_ptr<const JsonBody> body;
  };
  std::shared_ptr<const CachedMissions> missions_cache;
  std::map<std::string, std::shared_ptr<const CachedTrajectory>, std::less<>> trajectory_cache;

  std::expected<void, std::string> listen();
  asio::awaitable<void> accept_loop();
  void admit(tcp::socket socket);
  void forget(Connection& connection);
  bool host_allowed(std::string_view host) const;

  void publish(Frame snapshot);
  void publish_event(Frame message);
  void send_to_clients(SocketKind kind, const Frame& frame);
  asio::awaitable<void> stop(std::chrono::milliseconds grace);

  std::shared_ptr<const JsonBody> missions_body();
  std::shared_ptr<const JsonBody> trajectory_body(const std::string& key,
                                                  std::vector<zenvara_core::horizons::TrajectoryPoint> samples);
};

namespace {

using Core = Server::Core;

// One TCP connection: HTTP requests one after the other, and after an
// upgrade a WebSocket that sends what the server publishes. Lives while its
// coroutines run, on the server's thread.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Core& core, tcp::socket socket, std::string address, std::string peer)
      : core_(core),
        socket_(std::move(socket)),
        watchdog_(socket_.get_executor()),
        pinger_(socket_.get_executor()),
        address_(std::move(address)),
        peer_(std::move(peer)) {}

  asio::awaitable<void> run();

  const std::string& address() const { return address_; }
  bool is_client() const { return kind_.has_value(); }
  SocketKind kind() const { return *kind_; }

  /// Queues a data frame; a client with one frame in flight and one waiting
  /// has stopped reading, and is dropped.
  void send(const Frame& frame);
  /// Sends a close frame after what is in flight, and waits a moment for the client's.
  void close(std::uint16_t code, std::string_view reason);
  /// Ends the connection now; what is in flight is dropped.
  void end();

 private:
  asio::awaitable<bool> serve_http();
  asio::awaitable<Response> answer(const RequestHead& head);
  Response answer_upgrade(const RequestHead& head, SocketKind kind);
  Response page_file(std::string_view path);
  asio::awaitable<bool> write(const RequestHead* head, const Response& response);
  asio::awaitable<void> linger();
  asio::awaitable<void> serve_websocket(SocketKind kind);
  asio::awaitable<void> write_frames(Frame first);
  asio::awaitable<void> watch();
  asio::awaitable<void> ping();
  asio::awaitable<std::size_t> read_some();
  std::optional<std::size_t> take_available();
  void send_control(Frame frame);
  void set_deadline(Clock::time_point deadline, bool sooner = false);
  void drop(const char* why);

  Core& core_;
  tcp::socket socket_;
  asio::steady_timer watchdog_;
  asio::steady_timer pinger_;
  Clock::time_point deadline_ = Clock::time_point::max();
  const char* deadline_reason_ = nullptr;  // logged when a WebSocket runs out of time
  std::string address_;
  std::string peer_;
  std::string input_;

  // As a WebSocket.
  std::optional<SocketKind> kind_;
  bool writing_ = false;
  Frame waiting_;        // one data frame behind the one in flight
  Frame control_;        // a ping or pong, sent before waiting data
  Frame close_frame_;    // sent next, and nothing after it
  bool closing_ = false;
  bool close_sent_ = false;
  bool close_received_ = false;
};

void Connection::set_deadline(Clock::time_point deadline, bool sooner) {
  deadline_ = deadline;
  // The watchdog wakes at the old deadline and waits again for a later one;
  // only a sooner one must wake it now.
  if (sooner) watchdog_.cancel();
}

asio::awaitable<void> Connection::watch() {
  auto self = shared_from_this();
  while (socket_.is_open()) {
    watchdog_.expires_at(deadline_);
    std::error_code ignored;
    co_await watchdog_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    if (!socket_.is_open()) break;
    if (Clock::now() >= deadline_) {
      if (is_client() && !closing_ && deadline_reason_ != nullptr) {
        log::info(kTarget, "Dropped socket client {} on {}: {}", peer_, path_of(*kind_), deadline_reason_);
      }
      end();
      break;
    }
  }
}

void Connection::end() {
  std::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  watchdog_.cancel();
  pinger_.cancel();
}

asio::awaitable<std::size_t> Connection::read_some() {
  // Wait first and read after, into a buffer on the stack: an idle
  // connection holds no read buffer.
  for (;;) {
    std::error_code error;
    co_await socket_.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return 0;
    if (auto taken = take_available()) co_return *taken;
  }
}

std::optional<std::size_t> Connection::take_available() {
  std::array<char, kReadChunk> buffer;
  std::error_code error;
  const std::size_t n = socket_.read_some(asio::buffer(buffer), error);
  if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
  if (error) return 0;
  input_.append(buffer.data(), n);
  return n;
}

asio::awaitable<void> Connection::run() {
  auto self = shared_from_this();
  zenvara_core::runtime::spawn(socket_.get_executor(), "serve connection watchdog", watch());
  try {
    if (co_await serve_http()) co_await serve_websocket(*kind_);
  } catch (const std::exception& error) {
    log::warn(kTarget, "Connection from {} ended: {}", peer_, error.what());
  }
  end();
  core_.forget(*this);
}

asio::awaitable<bool> Connection::serve_http() {
  const auto& limits = core_.options.limits;
  for (;;) {
    // Between requests: the next may already be here (pipelined).
    set_deadline(Clock::now() + (input_.empty() ? limits.idle_timeout : limits.request_head_timeout), true);
    bool started = !input_.empty();
    std::optional<std::size_t> head_end;
    for (;;) {
      // Empty lines before a request are allowed, and skipped.
      while (input_.starts_with("\r\n")) input_.erase(0, 2);
      if ((head_end = find_head_end(input_))) break;
      if (input_.size() >= limits.max_header_bytes) {
        const auto refusal = oversized_head(input_);
        auto response = text_response(refusal.status, refusal.reason);
        response.close = true;
        co_await write(nullptr, response);
        co_return false;
      }
      if (co_await read_some() == 0) co_return false;
      if (!started) {
        started = true;
        set_deadline(Clock::now() + limits.request_head_timeout, true);
      }
    }
    if (*head_end > limits.max_header_bytes) {
      const auto refusal = oversized_head(std::string_view(input_).substr(0, limits.max_header_bytes));
      auto response = text_response(refusal.status, refusal.reason);
      response.close = true;
      co_await write(nullptr, response);
      co_return false;
    }

    auto head = parse_request_head(std::string_view(input_).substr(0, *head_end));
    if (!head) {
      auto response = text_response(head.error().status, head.error().reason);
      response.close = true;
      co_await write(nullptr, response);
      co_return false;
    }
    // The answer may wait for the data service; a client that stops
    // reading it is closed after the idle time-out.
    set_deadline(Clock::now() + limits.idle_timeout);
    auto response = co_await answer(*head);
    // A body is never read: the connection ends after the answer.
    if (!response.upgrade && (head->has_body() || !head->keep_alive || core_.stopping)) response.close = true;
    if (!co_await write(&*head, response)) co_return false;
    if (response.upgrade) {
      input_.erase(0, *head_end);
      input_.shrink_to_fit();
      kind_ = response.upgrade;
      co_return true;
    }
    if (response.close) co_return false;
    input_.erase(0, *head_end);
    // Idle keep-alive connections may be many: they keep no buffer.
    if (input_.empty()) std::string().swap(input_);
  }
}

asio::awaitable<Response> Connection::answer(const RequestHead& head) {
  const auto& limits = core_.options.limits;
  const bool head_only = head.method == "HEAD";
  if (head.method != "GET" && !head_only) {
    auto response = text_response(405, "Method Not Allowed");
    response.add("Allow", "GET, HEAD");
    co_return response;
  }
  if (head.transfer_encoding || head.content_length.value_or(0) > limits.max_body_bytes) {
    co_return text_response(413, "Content Too Large");
  }
  if (!core_.host_allowed(head.host)) {
    core_.refused_hosts.warn("Refused a request for host \"{}\" from {}", head.host, peer_);
    co_return text_response(403, "Forbidden", "Forbidden: unknown host");
  }

  const Route route = route_for(head.path);
  switch (route.kind) {
    case Route::Kind::missions:
      co_return json_response(head, *core_.missions_body());
    case Route::Kind::trajectory: {
      if (!series_exists(*core_.service, route.key)) co_return text_response(404, "Not Found");
      ++core_.queries_running;
      auto samples = co_await core_.service->trajectory(route.key);
      --core_.queries_running;
      co_return json_response(head, *core_.trajectory_body(route.key, std::move(samples)));
    }
    case Route::Kind::status: {
      Response response;
      response.add("Cache-Control", kStatusCacheControl);
      response.add("Content-Type", "application/json");
      response.body = payload_of(zenvara_core::service::to_json(core_.service->status(), zenvara_core::time::now()));
      co_return response;
    }
    case Route::Kind::dsn_socket:
      co_return answer_upgrade(head, SocketKind::dsn);
    case Route::Kind::events_socket:
      co_return answer_upgrade(head, SocketKind::events);
    case Route::Kind::page_file:
      co_return page_file(head.path);
  }
  co_return text_response(404, "Not Found");
}

Response Connection::answer_upgrade(const RequestHead& head, SocketKind kind) {
  const auto& limits = core_.options.limits;
  const char* path = path_of(kind);
  if (head.method != "GET" || !head.field_has_token("Upgrade", "websocket") ||
      !head.field_has_token("Connection", "upgrade") || head.has_body()) {
    auto response = text_response(426, "Upgrade Required", "Upgrade Required: this path is a WebSocket");
    response.add("Upgrade", "websocket");
    return response;
  }
  if (head.field("Sec-WebSocket-Version") != "13") {
    auto response = text_response(426, "Upgrade Required", "Upgrade Required: WebSocket version 13");
    response.add("Sec-WebSocket-Version", "13");
    return response;
  }
  const auto key = head.field("Sec-WebSocket-Key");
  if (!key || !valid_websocket_key(*key)) return text_response(400, "Bad Request", "Bad Request: Sec-WebSocket-Key");
  const auto origin = head.field("Origin");
  if (!websocket_origin_allowed(origin, head.host, core_.options.public_origin)) {
    core_.refused_sockets.warn("Refused a socket on {} for a page of {} from {}", path, origin.value_or(""), peer_);
    return text_response(403, "Forbidden", "Forbidden: cross-origin socket");
  }
  if (core_.stopping || core_.clients.size() >= limits.max_websockets) {
    core_.refused_sockets.warn("Refused a socket on {} from {}: {} clients already", path, peer_, core_.clients.size());
    auto response = text_response(503, "Service Unavailable");
    response.add("Retry-After", "30");
    return response;
  }
  if (const auto mine = count_of(core_.clients_by_address, address_); mine >= limits.max_websockets_per_address) {
    core_.refused_sockets.warn("Refused a socket on {} from {}: {} clients of that address already", path, peer_, mine);
    auto response = text_response(429, "Too Many Requests");
    response.add("Retry-After", "30");
    return response;
  }
  Response response;
  response.status = 101;
  response.reason = "Switching Protocols";
  response.has_length = false;
  response.add("Upgrade", "websocket");
  response.add("Connection", "Upgrade");
  response.add("Sec-WebSocket-Accept", websocket_accept(*key));
  response.upgrade = kind;
  return response;
}

Response Connection::page_file(std::string_view path) {
  auto file = core_.options.page.lookup(path);
  if (!file) return text_response(404, "Not Found");
  Response response;
  std::string content_type(file->mime_type);
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  response.add("Content-Type", content_type);
  if (file->mime_type == "text/html") {
    // Every document gets a nonce of its own, so it must never come from a cache.
    const auto nonce = page::make_nonce();
    const auto policy =
        page::policy_with_nonce(core_.options.policy.content_security_policy, nonce) + std::string(kFrameAncestors);
    response.add("Content-Security-Policy", policy);
    response.add("Cache-Control", "no-store");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(file->bytes.get(), &size));
    response.body = payload_of(
        page::replace_placeholder(std::string_view(data, size), core_.options.policy.nonce_placeholder, nonce));
  } else {
    response.add("Cache-Control", path.starts_with("/assets/") ? kAssetCacheControl : "no-cache");
    response.body = payload_of(file->bytes);
  }
  return response;
}

asio::awaitable<bool> Connection::write(const RequestHead* head, const Response& response) {
  std::string text = fmt::format("HTTP/1.1 {} {}\r\nDate: {}\r\nX-Content-Type-Options: nosniff\r\n", response.status,
                                 response.reason, core_.date.now());
  text += response.fields;
  if (response.has_length) text += fmt::format("Content-Length: {}\r\n", response.body.bytes.size());
  if (response.status != 101) {
    if (response.close) {
      text += "Connection: close\r\n";
    } else if (head != nullptr && head->minor_version == 0) {
      text += "Connection: keep-alive\r\n";
    }
  }
  text += "\r\n";
  const bool with_body = response.has_length && (head == nullptr || head->method != "HEAD");
  std::array<asio::const_buffer, 2> buffers{asio::buffer(text),
                                            asio::buffer(response.body.bytes.data(), with_body ? response.body.bytes.size() : 0)};
  set_deadline(Clock::now() + core_.options.limits.idle_timeout);
  std::error_code error;
  co_await asio::async_write(socket_, buffers, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return false;
  if (response.close) co_await linger();
  co_return true;
}

asio::awaitable<void> Connection::linger() {
  std::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  set_deadline(Clock::now() + kLingerTime, true);
  std::array<char, 4096> sink{};
  for (std::size_t dropped = 0; dropped < kLingerBytes;) {
    std::error_code error;
    const auto n = co_await socket_.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    dropped += n;
  }
}

asio::awaitable<void> Connection::serve_websocket(SocketKind kind) {
  const auto& limits = core_.options.limits;
  core_.clients.insert(this);
  ++core_.clients_by_address[address_];
  log::debug(kTarget, "Socket client {} on {} connected ({} in all)", peer_, path_of(kind), core_.clients.size());
  std::error_code ignored;
  socket_.set_option(asio::socket_base::send_buffer_size(limits.websocket_send_buffer_bytes), ignored);
  deadline_reason_ = "it answers no ping";
  set_deadline(Clock::now() + limits.websocket_timeout);
  zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket pinger", ping());

  if (kind == SocketKind::events) {
    // The status as it is now, so that the page need not ask for it.
    send(text_frame(status_message(core_.service->status())));
  } else if (core_.latest_snapshot) {
    send(core_.latest_snapshot);
  }

  bool refused = false;
  std::size_t drained = 0;
  for (;;) {
    // Whole frames first: the client may have sent some with its upgrade.
    for (;;) {
      auto parsed = parse_client_frame(input_);
      if (std::holds_alternative<NeedMore>(parsed.outcome)) break;
      if (auto* refusal = std::get_if<FrameRefusal>(&parsed.outcome)) {
        // The page sends nothing; whatever does is not the page.
        if (!refused) log::debug(kTarget, "Closing socket client {}: {}", peer_, refusal->reason);
        refused = true;
        close(refusal->code, refusal->reason);
        break;
      }
      auto& frame = std::get<ControlFrame>(parsed.outcome);
      input_.erase(0, parsed.consumed);
      if (input_.empty()) std::string().swap(input_);
      if (frame.opcode == Opcode::ping) {
        send_control(std::make_shared<const std::string>(server_frame(Opcode::pong, frame.payload)));
      } else if (frame.opcode == Opcode::close) {
        close_received_ = true;
        if (close_sent_) co_return;
        const auto code = frame.payload.size() >= 2
                              ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(frame.payload[0]) << 8) |
                                                           static_cast<std::uint8_t>(frame.payload[1]))
                              : close_code::normal;
        close(code, {});
      }
    }
    if (refused) {
      // Waiting for the client's close frame: what else comes is dropped, up to a point.
      drained += input_.size();
      std::string().swap(input_);
      if (drained > kCloseDrainBytes) co_return;
    }
    if (co_await read_some() == 0) co_return;
    if (!closing_) set_deadline(Clock::now() + limits.websocket_timeout);
  }
}

void Connection::send(const Frame& frame) {
  if (closing_ || !socket_.is_open()) return;
  if (!writing_) {
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(frame));
  } else if (!waiting_) {
    waiting_ = frame;
  } else {
    drop("it has stopped reading");
  }
}

void Connection::send_control(Frame frame) {
  if (closing_ || !socket_.is_open()) return;
  if (!writing_) {
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(std::move(frame)));
  } else {
    control_ = std::move(frame);
  }
}

void Connection::close(std::uint16_t code, std::string_view reason) {
  if (closing_ || !socket_.is_open()) return;
  closing_ = true;
  waiting_.reset();
  control_.reset();
  set_deadline(Clock::now() + kCloseWait, true);
  auto frame = std::make_shared<const std::string>(server_frame(Opcode::close, close_payload(code, reason)));
  if (!writing_) {
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(std::move(frame)));
  } else {
    close_frame_ = std::move(frame);
  }
}

void Connection::drop(const char* why) {
  if (!socket_.is_open()) return;
  log::info(kTarget, "Dropped socket client {} on {}: {}", peer_, path_of(*kind_), why);
  end();
}

asio::awaitable<void> Connection::write_frames(Frame first) {
  auto self = shared_from_this();
  const auto timeout = core_.options.limits.websocket_timeout;
  Frame frame = std::move(first);
  while (frame) {
    const bool is_close = frame->size() >= 1 && (static_cast<std::uint8_t>((*frame)[0]) & 0x0F) == 0x8;
    for (std::size_t at = 0; at < frame->size();) {
      const std::size_t piece = std::min(kWriteChunk, frame->size() - at);
      std::error_code error;
      co_await asio::async_write(socket_, asio::buffer(frame->data() + at, piece),
                                 asio::redirect_error(asio::use_awaitable, error));
      if (error) {
        writing_ = false;
        co_return;
      }
      at += piece;
      // Taking data is a sign of life, as a pong is.
      if (!closing_) set_deadline(Clock::now() + timeout);
    }
    if (is_close) {
      close_sent_ = true;
      writing_ = false;
      std::error_code ignored;
      if (close_received_) {
        end();
      } else {
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
      }
      co_return;
    }
    if (close_frame_) {
      frame = std::exchange(close_frame_, nullptr);
    } else if (control_) {
      frame = std::exchange(control_, nullptr);
    } else {
      frame = std::exchange(waiting_, nullptr);
    }
  }
  writing_ = false;
}

asio::awaitable<void> Connection::ping() {
  auto self = shared_from_this();
  const auto interval = core_.options.limits.websocket_ping_interval;
  auto frame = std::make_shared<const std::string>(server_frame(Opcode::ping, {}));
  while (socket_.is_open() && !closing_) {
    pinger_.expires_after(interval);
    std::error_code error;
    co_await pinger_.async_wait(asio::redirect_error(asio::use_awaitable, error));
    if (error || !socket_.is_open() || closing_) break;
    send_control(frame);
  }
}

}  // namespace

std::shared_ptr<const JsonBody> Server::Core::missions_body() {
  auto missions = service->missions();
  if (missions_cache && missions_cache->missions == missions) return missions_cache->body;
  auto body = json_body(zenvara_core::models::write_catalogue(missions));
  missions_cache = std::make_shared<const CachedMissions>(CachedMissions{std::move(missions), body});
  return body;
}

std::shared_ptr<const JsonBody> Server::Core::trajectory_body(
    const std::string& key, std::vector<zenvara_core::horizons::TrajectoryPoint> samples) {
  if (auto found = trajectory_cache.find(key); found != trajectory_cache.end() && found->second->samples == samples) {
    return found->second->body;
  }
  auto body = json_body(zenvara_core::horizons::to_json(samples));
  // Keys are known series only, a few dozen; a catalogue that shrank leaves old ones behind.
  if (trajectory_cache.size() >= 1024) trajectory_cache.clear();
  trajectory_cache[key] = std::make_shared<const CachedTrajectory>(CachedTrajectory{std::move(samples), body});
  return body;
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
  auto connection = std::make_shared<Connection>(*this, std::move(socket), address, std::move(peer));
  connections.insert(connection.get());
  ++connections_by_address[address];
  zenvara_core::runtime::spawn(io->get_executor(), "serve connection", connection->run());
}

void Server::Core::forget(Connection& connection) {
  if (connections.erase(&connection) == 0) return;
  count_down(connections_by_address, connection.address());
  if (clients.erase(&connection) > 0) {
    count_down(clients_by_address, connection.address());
    log::debug(kTarget, "Socket client on {} left ({} in all)", path_of(connection.kind()), clients.size());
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

void Server::Core::publish(Frame snapshot) {
  latest_snapshot = std::move(snapshot);
  if (latest_snapshot) send_to_clients(SocketKind::dsn, latest_snapshot);
}

void Server::Core::publish_event(Frame message) { send_to_clients(SocketKind::events, message); }

void Server::Core::send_to_clients(SocketKind kind, const Frame& frame) {
  if (stopping) return;
  // Sending never removes a client from the table: a dropped one leaves
  // when its coroutine ends.
  for (Connection* client : clients) {
    if (client->kind() == kind) client->send(frame);
  }
}

asio::awaitable<void> Server::Core::stop(std::chrono::milliseconds grace) {
  stopping = true;
  std::error_code ignored;
  acceptor->close(ignored);
  for (Connection* client : clients) client->close(close_code::going_away, "server stopping");
  asio::steady_timer wait(*io);
  const auto until = Clock::now() + grace;
  while (!clients.empty() && Clock::now() < until) {
    wait.expires_after(10ms);
    co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  for (Connection* connection : connections) connection->end();
  // A request reading the data service resumes on this loop: let it end first.
  while (queries_running > 0) {
    wait.expires_after(10ms);
    co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

namespace {

// Hands `message(value)` to `deliver` on the server's thread for every value
// received. Behind by more than the channel holds, it goes on with the oldest
// kept: a page that stopped hearing news would show stale data as current.
// Ends when the channel closes or the server is gone.
template <typename T, typename Message>
asio::awaitable<void> forward(std::weak_ptr<Core> weak, zenvara_core::runtime::broadcast::Receiver<T> receiver,
                              Message message, void (Core::*deliver)(Frame)) {
  for (;;) {
    auto value = co_await receiver.recv();
    if (!value) {
      if (value.error().kind == zenvara_core::runtime::broadcast::RecvErrorKind::lagged) continue;
      co_return;
    }
    auto core = weak.lock();
    if (!core) co_return;
    Frame frame = message(*core, *value);
    // The loop runs only while the core lives; a handler it never runs goes with it.
    asio::post(*core->io, [raw = core.get(), frame = std::move(frame), deliver] { (raw->*deliver)(frame); });
  }
}

void spawn_forwarders(const asio::any_io_executor& executor, const std::shared_ptr<Core>& core, ServerFeeds feeds) {
  using zenvara_core::runtime::spawn;
  namespace service = zenvara_core::service;
  spawn(executor, "DSN socket forwarder",
        forward(core, std::move(feeds.dsn),
                [](const Core& owner, const zenvara_core::models::DsnStatus& snapshot) -> Frame {
                  auto json = zenvara_core::models::to_json(snapshot);
                  const auto limit = owner.options.limits.max_snapshot_bytes;
                  if (json.size() > limit) {
                    // A feed gone wrong: better no snapshot than one that
                    // multiplies by the number of clients.
                    log::warn(kTarget, "A DSN snapshot of {} bytes is over the {} bytes sent to socket clients: not sent",
                              json.size(), limit);
                    return nullptr;
                  }
                  return text_frame(json);
                },
                &Core::publish));
  spawn(executor, "trajectories:updated socket forwarder",
        forward(core, std::move(feeds.trajectories),
                [](const Core&, const service::TrajectoriesStored& stored) {
                  return text_frame(event_message("trajectories:updated", service::to_json(stored)));
                },
                &Core::publish_event));
  spawn(executor, "missions:updated socket forwarder",
        forward(core, std::move(feeds.missions),
                [](const Core&, const service::CatalogueChanged&) {
                  return text_frame(event_message("missions:updated", "null"));
                },
                &Core::publish_event));
  spawn(executor, "status:updated socket forwarder",
        forward(core, std::move(feeds.status),
                [](const Core&, const service::ServiceStatus& status) { return text_frame(status_message(status)); },
                &Core::publish_event));
}

}  // namespace

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ServerFeeds ServerFeeds::subscribe(DataService& service) {
  return ServerFeeds{service.subscribe_dsn(), service.subscribe_trajectories(), service.subscribe_missions(),
                     service.subscribe_status()};
}

std::expected<std::unique_ptr<Server>, std::string> Server::start(ServerOptions options,
                                                                 std::shared_ptr<DataService> service,
                                                                 asio::any_io_executor executor, ServerFeeds feeds) {
  auto core = std::make_shared<Core>(std::move(options), std::move(service));
  if (auto listening = core->listen(); !listening) return std::unexpected(listening.error());
  core->thread = std::thread([raw = core.get()] {
    auto work = asio::make_work_guard(*raw->io);
    raw->io->run();
  });
  spawn_forwarders(executor, core, std::move(feeds));
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::~Server() { shutdown(std::chrono::milliseconds{0}); }

std::uint16_t Server::port() const { return core_->port; }

std::string Server::url() const { return fmt::format("http://{}/", core_->options.address.authority(core_->port)); }

void Server::shutdown(std::chrono::milliseconds grace) {
  if (core_->shut_down.exchange(true)) return;
  std::promise<void> stopped;
  auto done = stopped.get_future();
  asio::co_spawn(*core_->io, core_->stop(grace), [&stopped](std::exception_ptr) { stopped.set_value(); });
  done.wait();
  core_->io->stop();
  core_->thread.join();
}

}  // namespace zenvara_app::serve
