#include "serve/server.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "serve/request_rules.hpp"
#include "shell/content_policy.hpp"
#include "shell/glib_ptr.hpp"
#include "zenvara_core/horizons/trajectory_point.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/service/trajectory_refresh.hpp"

namespace zenvara_app::serve {
namespace {

constexpr std::string_view kTarget = "zenvara_app::serve";
constexpr const char* kDsnPath = "/ws/dsn";
constexpr const char* kEventsPath = "/ws/events";
constexpr const char* kSocketKey = "orbelin-socket";
constexpr const char* kPeerKey = "orbelin-peer";
// The catalogue changes hourly at most and trajectories every half hour;
// ten seconds lets a cache in front carry a crowd and still shows news soon.
constexpr const char* kApiCacheControl = "public, max-age=10";
// Asset names carry a hash of their content.
constexpr const char* kAssetCacheControl = "public, max-age=31536000, immutable";
// The status changes with every attempt of every source and carries "as_of":
// each answer is new, and a cache in front must always ask again.
constexpr const char* kStatusCacheControl = "no-cache";
// Control frames carry at most 125 bytes; the page sends nothing else.
constexpr guint64 kMaxIncomingPayload = 125;

using zenvara_core::service::DataService;
using shell::GBytesPtr;

GBytesPtr bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer held) { delete static_cast<std::string*>(held); }, owned));
}

// Runs `work` on the thread that runs `context`.
void post(GMainContext* context, std::function<void()> work) {
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer held) -> gboolean {
        (*static_cast<std::function<void()>*>(held))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer held) { delete static_cast<std::function<void()>*>(held); });
}

// One JSON answer, shared by every response that sends it until the data changes.
struct JsonBody {
  GBytesPtr bytes;
  std::string etag;
  bool empty_list = false;
};

std::shared_ptr<const JsonBody> json_body(std::string json) {
  auto body = std::make_shared<JsonBody>();
  body->etag = entity_tag(json);
  body->empty_list = json == "[]";
  body->bytes = bytes_of(std::move(json));
  return body;
}

// What a query task hands back to the server's thread.
struct Answer {
  guint status = SOUP_STATUS_OK;
  std::shared_ptr<const JsonBody> body;  // with 200
};

// A request that waits, paused, for its answer. Lives on the server's thread.
struct PausedRequest {
  explicit PausedRequest(SoupServerMessage* message) : msg(message) {
    g_object_ref(msg);
    soup_server_message_pause(msg);
    finished_handler = g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                                          static_cast<PausedRequest*>(self)->finished = true;
                                        }),
                                        this);
  }
  ~PausedRequest() {
    g_signal_handler_disconnect(msg, finished_handler);
    g_object_unref(msg);
  }
  PausedRequest(const PausedRequest&) = delete;
  PausedRequest& operator=(const PausedRequest&) = delete;

  SoupServerMessage* msg;
  gulong finished_handler = 0;
  // Set when the client went away while the request waited.
  bool finished = false;
};

void set_text(SoupServerMessage* msg, guint status, const char* text, const char* reason = nullptr) {
  soup_server_message_set_status(msg, status, reason);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, text, std::strlen(text));
}

void set_json(SoupServerMessage* msg, const JsonBody& body) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "ETag", body.etag.c_str());
  // An empty list means "not fetched yet": the page asks again each second
  // and must not be answered from a cache.
  soup_message_headers_replace(headers, "Cache-Control", body.empty_list ? "no-cache" : kApiCacheControl);
  const char* wanted = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "If-None-Match");
  if (wanted != nullptr && if_none_match_matches(wanted, body.etag)) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_MODIFIED, nullptr);
    return;
  }
  soup_message_headers_set_content_type(headers, "application/json", nullptr);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body.bytes.get());
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

std::size_t header_bytes(SoupServerMessage* msg) {
  std::size_t total = 0;
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* name, const char* value, gpointer sum) {
        *static_cast<std::size_t*>(sum) += std::strlen(name) + std::strlen(value) + 4;
      },
      &total);
  return total;
}

std::size_t target_bytes(SoupServerMessage* msg) {
  GUri* uri = soup_server_message_get_uri(msg);
  const char* path = g_uri_get_path(uri);
  const char* query = g_uri_get_query(uri);
  return (path != nullptr ? std::strlen(path) : 0) + (query != nullptr ? std::strlen(query) + 1 : 0);
}

std::string address_text(GSocketAddress* address) {
  if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) return "unknown peer";
  auto* inet = G_INET_SOCKET_ADDRESS(address);
  shell::GCharPtr ip(g_inet_address_to_string(g_inet_socket_address_get_address(inet)));
  if (g_inet_address_get_family(g_inet_socket_address_get_address(inet)) == G_SOCKET_FAMILY_IPV6) {
    return fmt::format("[{}]:{}", ip.get(), g_inet_socket_address_get_port(inet));
  }
  return fmt::format("{}:{}", ip.get(), g_inet_socket_address_get_port(inet));
}

std::string peer_of(SoupServerMessage* msg) { return address_text(soup_server_message_get_remote_address(msg)); }

// What handle_socket_request kept on an upgrade request for its WebSocket.
GSocket* upgraded_socket(SoupServerMessage* msg) {
  return static_cast<GSocket*>(g_object_get_data(G_OBJECT(msg), kSocketKey));
}

std::string upgraded_peer(SoupServerMessage* msg) {
  const auto* peer = static_cast<const char*>(g_object_get_data(G_OBJECT(msg), kPeerKey));
  return peer != nullptr ? peer : "unknown peer";
}

// The open connections by peer address, for their sockets: libsoup does not
// tell a request's socket for a connection it was handed. Server's thread
// only; shared with the weak references that see the connections go.
struct ConnectionTable {
  std::unordered_map<std::string, GSocket*> sockets;  // not owners: each lives as long as its entry
};

struct ConnectionGone {
  std::shared_ptr<ConnectionTable> table;
  std::string peer;
};

// What a WebSocket client is sent: DSN snapshots, or events.
enum class SocketKind { dsn, events };

const char* path_of(SocketKind kind) { return kind == SocketKind::dsn ? kDsnPath : kEventsPath; }

struct WebsocketClient {
  SoupWebsocketConnection* connection = nullptr;  // one reference of ours
  GSocket* socket = nullptr;                      // one reference of ours
  std::string peer;
  SocketKind kind = SocketKind::dsn;
};

// One message of /ws/events: {"event": NAME, "payload": PAYLOAD}, the payload
// already JSON. Names are our own and need no escaping.
GBytesPtr event_message(std::string_view name, std::string_view payload) {
  return bytes_of(fmt::format(R"({{"event":"{}","payload":{}}})", name, payload));
}

GBytesPtr status_message(const zenvara_core::service::ServiceStatus& status) {
  return event_message("status:updated", zenvara_core::service::to_json(status, zenvara_core::time::now()));
}

}  // namespace

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Core(ServerOptions server_options, std::shared_ptr<DataService> data, asio::any_io_executor runtime)
      : options(std::move(server_options)),
        service(std::move(data)),
        executor(std::move(runtime)),
        loopback(options.address.loopback()),
        context(g_main_context_new()),
        loop(g_main_loop_new(context, FALSE)) {}
  ~Core() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Fixed at start.
  const ServerOptions options;
  const std::shared_ptr<DataService> service;
  const asio::any_io_executor executor;
  const bool loopback;
  GMainContext* const context;
  GMainLoop* const loop;
  std::thread thread;
  std::uint16_t port = 0;
  std::atomic<bool> shut_down{false};

  // The server's thread only.
  SoupServer* soup = nullptr;
  GSocketService* listener = nullptr;
  std::shared_ptr<ConnectionTable> connections = std::make_shared<ConnectionTable>();
  // Of both paths: they share the one cap.
  std::unordered_map<SoupWebsocketConnection*, WebsocketClient> clients;
  GBytesPtr latest_snapshot;
  bool stopping = false;
  std::function<void()> when_clients_gone;

  // Guards the two caches below: written by query tasks on the runtime,
  // held only to look an entry up or replace it, never while serializing.
  std::mutex cache_mutex;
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
  void clean_up();

  // Request handling, on the server's thread.
  void early_checks(SoupServerMessage* msg);
  void refuse_body(SoupServerMessage* msg);
  void handle(SoupServerMessage* msg, const char* path);
  void handle_socket_request(SoupServerMessage* msg, const char* path);
  void serve_page_file(SoupServerMessage* msg, const char* path);
  void serve_status(SoupServerMessage* msg);
  void answer_later(SoupServerMessage* msg, asio::awaitable<Answer> (*query)(std::shared_ptr<Core>, std::string),
                    std::string key);
  bool accept_connection(GSocketConnection* connection);
  void add_client(SoupWebsocketConnection* connection, GSocket* socket, std::string peer, SocketKind kind);
  void remove_client(SoupWebsocketConnection* connection);
  void drop_client(const WebsocketClient& client, const char* why);
  void publish(GBytesPtr snapshot);
  void publish_event(GBytesPtr message);
  void send_to_clients(SocketKind kind, GBytes* message);
  void begin_shutdown(std::chrono::milliseconds grace, std::function<void()> done);

  // Queries, on the runtime.
  std::shared_ptr<const JsonBody> missions_body();
  std::shared_ptr<const JsonBody> trajectory_body(const std::string& key,
                                                  std::vector<zenvara_core::horizons::TrajectoryPoint> samples);
};

namespace {

using Core = Server::Core;

asio::awaitable<Answer> query_missions(std::shared_ptr<Core> core, std::string) {
  co_return Answer{SOUP_STATUS_OK, core->missions_body()};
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

asio::awaitable<Answer> query_trajectory(std::shared_ptr<Core> core, std::string key) {
  if (!series_exists(*core->service, key)) co_return Answer{SOUP_STATUS_NOT_FOUND, nullptr};
  auto samples = co_await core->service->trajectory(key);
  co_return Answer{SOUP_STATUS_OK, core->trajectory_body(key, std::move(samples))};
}

asio::awaitable<void> answer_task(std::shared_ptr<Core> core, std::shared_ptr<PausedRequest> request,
                                  asio::awaitable<Answer> query) {
  Answer answer = co_await std::move(query);
  post(core->context, [request = std::move(request), answer = std::move(answer)] {
    if (request->finished) return;
    if (answer.status == SOUP_STATUS_OK) {
      set_json(request->msg, *answer.body);
    } else {
      set_text(request->msg, answer.status, "Not Found");
    }
    soup_server_message_unpause(request->msg);
  });
}

// Hands `message(value)` to `deliver` on the server's thread for every value
// received. Behind by more than the channel holds, it goes on with the oldest
// kept: a page that stopped hearing news would show stale data as current.
// Ends when the channel closes or the server is gone.
template <typename T, typename Message>
asio::awaitable<void> forward(std::weak_ptr<Core> weak, zenvara_core::runtime::broadcast::Receiver<T> receiver,
                              Message message, void (Core::*deliver)(GBytesPtr)) {
  for (;;) {
    auto value = co_await receiver.recv();
    if (!value) {
      if (value.error().kind == zenvara_core::runtime::broadcast::RecvErrorKind::lagged) continue;
      co_return;
    }
    auto core = weak.lock();
    if (!core) co_return;
    auto bytes = std::make_shared<GBytesPtr>(message(*value));
    post(core->context, [core, bytes, deliver] { ((*core).*deliver)(std::move(*bytes)); });
  }
}

void spawn_forwarders(const asio::any_io_executor& executor, const std::shared_ptr<Core>& core, ServerFeeds feeds) {
  using zenvara_core::runtime::spawn;
  namespace service = zenvara_core::service;
  spawn(executor, "DSN socket forwarder",
        forward(core, std::move(feeds.dsn),
                [](const zenvara_core::models::DsnStatus& snapshot) {
                  return bytes_of(zenvara_core::models::to_json(snapshot));
                },
                &Core::publish));
  spawn(executor, "trajectories:updated socket forwarder",
        forward(core, std::move(feeds.trajectories),
                [](const service::TrajectoriesStored& stored) {
                  return event_message("trajectories:updated", service::to_json(stored));
                },
                &Core::publish_event));
  spawn(executor, "missions:updated socket forwarder",
        forward(core, std::move(feeds.missions),
                [](const service::CatalogueChanged&) { return event_message("missions:updated", "null"); },
                &Core::publish_event));
  spawn(executor, "status:updated socket forwarder",
        forward(core, std::move(feeds.status), [](const service::ServiceStatus& status) { return status_message(status); },
                &Core::publish_event));
}

}  // namespace

std::shared_ptr<const JsonBody> Server::Core::missions_body() {
  auto missions = service->missions();
  std::shared_ptr<const CachedMissions> cached;
  {
    std::lock_guard guard(cache_mutex);
    cached = missions_cache;
  }
  if (cached && cached->missions == missions) return cached->body;
  auto body = json_body(zenvara_core::models::write_catalogue(missions));
  auto fresh = std::make_shared<const CachedMissions>(CachedMissions{std::move(missions), body});
  std::lock_guard guard(cache_mutex);
  missions_cache = std::move(fresh);
  return body;
}

std::shared_ptr<const JsonBody> Server::Core::trajectory_body(
    const std::string& key, std::vector<zenvara_core::horizons::TrajectoryPoint> samples) {
  std::shared_ptr<const CachedTrajectory> cached;
  {
    std::lock_guard guard(cache_mutex);
    if (auto found = trajectory_cache.find(key); found != trajectory_cache.end()) cached = found->second;
  }
  if (cached && cached->samples == samples) return cached->body;
  auto body = json_body(zenvara_core::horizons::to_json(samples));
  auto fresh = std::make_shared<const CachedTrajectory>(CachedTrajectory{std::move(samples), body});
  std::lock_guard guard(cache_mutex);
  // Keys are known series only, a few dozen; a catalogue that shrank leaves old ones behind.
  if (trajectory_cache.size() >= 1024) trajectory_cache.clear();
  trajectory_cache[key] = std::move(fresh);
  return body;
}

void Server::Core::early_checks(SoupServerMessage* msg) {
  const auto& limits = options.limits;
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  soup_message_headers_append(response, "X-Content-Type-Options", "nosniff");

  const std::size_t target = target_bytes(msg);
  if (target > limits.max_header_bytes) {
    set_text(msg, SOUP_STATUS_REQUEST_URI_TOO_LONG, "URI Too Long");
    return;
  }
  if (target + header_bytes(msg) > limits.max_header_bytes) {
    set_text(msg, 431, "Request Header Fields Too Large", "Request Header Fields Too Large");
    return;
  }
  const char* method = soup_server_message_get_method(msg);
  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    soup_message_headers_replace(response, "Allow", "GET, HEAD");
    set_text(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "Method Not Allowed");
    return;
  }
  const auto encoding = soup_message_headers_get_encoding(request);
  if (encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF ||
      (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
       static_cast<std::size_t>(soup_message_headers_get_content_length(request)) > limits.max_body_bytes)) {
    refuse_body(msg);
    return;
  }
  if (loopback) {
    const char* host = soup_message_headers_get_one(request, "Host");
    if (host == nullptr || !loopback_host_allowed(host, port)) {
      zenvara_core::log::warn(kTarget, "Refused a request for host \"{}\" from {}", host != nullptr ? host : "",
                              peer_of(msg));
      set_text(msg, SOUP_STATUS_FORBIDDEN, "Forbidden: unknown host");
      return;
    }
  }
}

void Server::Core::refuse_body(SoupServerMessage* msg) {
  // libsoup would read (and keep) the whole body before answering; take the
  // connection over instead, answer at once and never read the body.
  const auto peer = peer_of(msg);
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (stream == nullptr) {
    set_text(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "Content Too Large");
    return;
  }
  static constexpr std::string_view kAnswer =
      "HTTP/1.1 413 Content Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 17\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nContent Too Large";
  gsize written = 0;
  (void)g_output_stream_write_all(g_io_stream_get_output_stream(stream), kAnswer.data(), kAnswer.size(), &written,
                                  nullptr, nullptr);
  // Closing with the body unread would make the kernel reset the connection,
  // and the client could lose the answer: stop sending, close a moment later.
  if (auto found = connections->sockets.find(peer); found != connections->sockets.end()) {
    (void)g_socket_shutdown(found->second, FALSE, TRUE, nullptr);
  }
  auto* timer = g_timeout_source_new_seconds(1);
  g_source_set_callback(
      timer,
      [](gpointer held) -> gboolean {
        (void)g_io_stream_close(static_cast<GIOStream*>(held), nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      stream, g_object_unref);
  g_source_attach(timer, context);
  g_source_unref(timer);
}

void Server::Core::handle(SoupServerMessage* msg, const char* path) {
  if (soup_server_message_get_status(msg) != 0) return;
  const Route route = route_for(path);
  switch (route.kind) {
    case Route::Kind::missions:
      answer_later(msg, query_missions, {});
      return;
    case Route::Kind::trajectory:
      answer_later(msg, query_trajectory, route.key);
      return;
    case Route::Kind::status:
      serve_status(msg);
      return;
    case Route::Kind::page_file:
      serve_page_file(msg, path);
      return;
    case Route::Kind::dsn_socket:
    case Route::Kind::events_socket:
      break;  // a request without an upgrade that reached the catch-all handler
  }
  set_text(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
}

void Server::Core::answer_later(SoupServerMessage* msg,
                                asio::awaitable<Answer> (*query)(std::shared_ptr<Core>, std::string),
                                std::string key) {
  auto request = std::make_shared<PausedRequest>(msg);
  auto self = shared_from_this();
  zenvara_core::runtime::spawn(executor, "serve request", answer_task(self, std::move(request), query(self, std::move(key))));
}

void Server::Core::serve_page_file(SoupServerMessage* msg, const char* path) {
  auto file = options.page.lookup(path);
  if (!file) {
    set_text(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  std::string content_type(file->mime_type);
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (file->mime_type == "text/html") {
    // Every document gets a nonce of its own, so it must never come from a cache.
    const auto nonce = shell::make_nonce();
    const auto policy = shell::policy_with_nonce(options.policy.content_security_policy, nonce);
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(file->bytes.get(), &size));
    auto document = bytes_of(shell::replace_placeholder(std::string_view(data, size), options.policy.nonce_placeholder, nonce));
    soup_message_body_append_bytes(body, document.get());
  } else {
    soup_message_headers_replace(headers, "Cache-Control",
                                 std::string_view(path).starts_with("/assets/") ? kAssetCacheControl : "no-cache");
    soup_message_body_append_bytes(body, file->bytes.get());
  }
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

void Server::Core::serve_status(SoupServerMessage* msg) {
  // A copy under a lock held for nothing else: answered here, at once.
  auto body = bytes_of(zenvara_core::service::to_json(service->status(), zenvara_core::time::now()));
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Cache-Control", kStatusCacheControl);
  soup_message_headers_set_content_type(headers, "application/json", nullptr);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body.get());
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

void Server::Core::handle_socket_request(SoupServerMessage* msg, const char* path) {
  if (soup_server_message_get_status(msg) != 0) return;
  if (std::strcmp(path, kDsnPath) != 0 && std::strcmp(path, kEventsPath) != 0) {
    set_text(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
    return;
  }
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  const char* origin = soup_message_headers_get_one(request, "Origin");
  const char* host = soup_message_headers_get_one(request, "Host");
  if (!websocket_origin_allowed(origin != nullptr ? std::optional<std::string_view>(origin) : std::nullopt,
                                host != nullptr ? host : "")) {
    zenvara_core::log::warn(kTarget, "Refused a socket on {} for a page of {} from {}", path, origin, peer_of(msg));
    set_text(msg, SOUP_STATUS_FORBIDDEN, "Forbidden: cross-origin socket");
    return;
  }
  if (stopping || clients.size() >= options.limits.max_websockets) {
    zenvara_core::log::warn(kTarget, "Refused a socket on {} from {}: {} clients already", path, peer_of(msg),
                            clients.size());
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Retry-After", "30");
    set_text(msg, SOUP_STATUS_SERVICE_UNAVAILABLE, "Service Unavailable");
    return;
  }
  // The connection is handed over on the upgrade; keep its socket to watch
  // whether the client takes what it is sent.
  const auto peer = peer_of(msg);
  if (auto found = connections->sockets.find(peer); found != connections->sockets.end()) {
    GSocket* socket = found->second;
    // Now, before the upgrade: the socket's reads and writes wait no longer
    // than its time-out as it was when they began, and the WebSocket's first
    // read begins with the upgrade.
    g_socket_set_timeout(socket, static_cast<guint>(options.limits.websocket_timeout.count()));
    (void)g_socket_set_option(socket, SOL_SOCKET, SO_SNDBUF, options.limits.websocket_send_buffer_bytes, nullptr);
    g_object_set_data_full(G_OBJECT(msg), kSocketKey, g_object_ref(socket), g_object_unref);
  }
  g_object_set_data_full(G_OBJECT(msg), kPeerKey, g_strdup(peer.c_str()), g_free);
}

void Server::Core::add_client(SoupWebsocketConnection* connection, GSocket* socket, std::string peer,
                              SocketKind kind) {
  if (socket == nullptr) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_SERVER_ERROR, nullptr);
    return;
  }
  WebsocketClient client{connection, socket, std::move(peer), kind};
  g_object_ref(connection);
  g_object_ref(socket);
  const auto& limits = options.limits;
  soup_websocket_connection_set_keepalive_interval(connection, static_cast<guint>(limits.websocket_ping_interval.count()));
  soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxIncomingPayload);

  g_signal_connect(connection, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection* self, gint, GBytes*, gpointer) {
                     // The page sends nothing; whatever does is not the page.
                     soup_websocket_connection_close(self, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "send nothing");
                   }),
                   nullptr);
  g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* self, gpointer core) {
                     static_cast<Core*>(core)->remove_client(self);
                   }),
                   this);
  clients.emplace(connection, client);
  zenvara_core::log::debug(kTarget, "Socket client {} on {} connected ({} in all)", client.peer, path_of(kind),
                           clients.size());
  if (kind == SocketKind::events) {
    // The status as it is now, so that the page need not ask for it.
    auto status = status_message(service->status());
    soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, status.get());
  } else if (latest_snapshot) {
    soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, latest_snapshot.get());
  }
}

void Server::Core::remove_client(SoupWebsocketConnection* connection) {
  auto found = clients.find(connection);
  if (found == clients.end()) return;
  WebsocketClient client = found->second;
  clients.erase(found);
  zenvara_core::log::debug(kTarget, "Socket client {} on {} left ({} in all)", client.peer, path_of(client.kind),
                           clients.size());
  g_signal_handlers_disconnect_by_data(connection, this);
  g_object_unref(client.socket);
  g_object_unref(connection);
  if (clients.empty() && when_clients_gone) std::exchange(when_clients_gone, {})();
}

void Server::Core::drop_client(const WebsocketClient& client, const char* why) {
  zenvara_core::log::info(kTarget, "Dropped socket client {} on {}: {}", client.peer, path_of(client.kind), why);
  // Shut the socket first: what is queued for it is discarded with the
  // connection instead of waiting for a reader that never comes.
  (void)g_socket_shutdown(client.socket, TRUE, TRUE, nullptr);
  soup_websocket_connection_close(client.connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
}

void Server::Core::publish(GBytesPtr snapshot) {
  latest_snapshot = std::move(snapshot);
  send_to_clients(SocketKind::dsn, latest_snapshot.get());
}

void Server::Core::publish_event(GBytesPtr message) { send_to_clients(SocketKind::events, message.get()); }

void Server::Core::send_to_clients(SocketKind kind, GBytes* message) {
  if (stopping) return;
  std::vector<WebsocketClient> behind;
  for (const auto& [connection, client] : clients) {
    if (client.kind != kind) continue;
    if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN) continue;
    // The kernel's buffer for this client is still full from earlier
    // messages: it has stopped reading. Another would only pile up here.
    if (g_socket_condition_check(client.socket, G_IO_OUT) == 0) {
      behind.push_back(client);
      continue;
    }
    soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, message);
  }
  for (const auto& client : behind) drop_client(client, "it has stopped reading");
}

bool Server::Core::accept_connection(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (stopping || connections->sockets.size() >= options.limits.max_connections) {
    zenvara_core::log::warn(kTarget, "Refused a connection: {} open already", connections->sockets.size());
    (void)g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return true;
  }
  g_socket_set_timeout(socket, static_cast<guint>(options.limits.idle_timeout.count()));
  // Responses go out in a few writes; do not let them wait for an ACK.
  (void)g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  GError* raw = nullptr;
  auto* local = g_socket_connection_get_local_address(connection, nullptr);
  auto* remote = g_socket_connection_get_remote_address(connection, nullptr);
  auto peer = address_text(remote);
  connections->sockets[peer] = socket;
  g_object_weak_ref(
      G_OBJECT(connection),
      [](gpointer data, GObject*) {
        auto* gone = static_cast<ConnectionGone*>(data);
        gone->table->sockets.erase(gone->peer);
        delete gone;
      },
      new ConnectionGone{connections, std::move(peer)});
  if (!soup_server_accept_iostream(soup, G_IO_STREAM(connection), local, remote, &raw)) {
    shell::GErrorPtr error(raw);
    zenvara_core::log::warn(kTarget, "Could not take a connection: {}", error ? error->message : "unknown error");
  }
  if (local != nullptr) g_object_unref(local);
  if (remote != nullptr) g_object_unref(remote);
  return true;
}

std::expected<void, std::string> Server::Core::listen() {
  soup = soup_server_new("server-header", nullptr, nullptr);
  // Compressing each snapshot for each client costs more than it saves on
  // a few kilobytes, and keeps a compressor's state per client.
  soup_server_remove_websocket_extension(soup, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
  auto early = +[](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer core) {
    static_cast<Core*>(core)->early_checks(msg);
  };
  soup_server_add_early_handler(soup, nullptr, early, this, nullptr);
  soup_server_add_handler(
      soup, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer core) {
        static_cast<Core*>(core)->handle(msg, path);
      },
      this, nullptr);
  for (const char* socket_path : {kDsnPath, kEventsPath}) {
    soup_server_add_early_handler(soup, socket_path, early, this, nullptr);
    soup_server_add_handler(
        soup, socket_path,
        +[](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer core) {
          static_cast<Core*>(core)->handle_socket_request(msg, path);
        },
        this, nullptr);
  }
  soup_server_add_websocket_handler(
      soup, kDsnPath, nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* connection, gpointer core) {
        static_cast<Core*>(core)->add_client(connection, upgraded_socket(msg), upgraded_peer(msg), SocketKind::dsn);
      },
      this, nullptr);
  soup_server_add_websocket_handler(
      soup, kEventsPath, nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* connection, gpointer core) {
        static_cast<Core*>(core)->add_client(connection, upgraded_socket(msg), upgraded_peer(msg), SocketKind::events);
      },
      this, nullptr);

  // libsoup keeps a connection open for the next request only while it has
  // a listener of its own; ours is the service below, for the caps and the
  // time-outs. Give it one that nobody is told of: an abstract Unix socket.
  const auto hidden_name = fmt::format("orbelin-serve-{}-{}", ::getpid(), shell::make_nonce());
  auto hidden = shell::adopt(
      g_unix_socket_address_new_with_type(hidden_name.c_str(), -1, G_UNIX_SOCKET_ADDRESS_ABSTRACT));
  GError* hidden_error = nullptr;
  if (!soup_server_listen(soup, hidden.get(), static_cast<SoupServerListenOptions>(0), &hidden_error)) {
    shell::GErrorPtr error(hidden_error);
    return std::unexpected(fmt::format("cannot start the HTTP server: {}", error ? error->message : "unknown error"));
  }

  listener = g_socket_service_new();
  // A crowd of clients that connect at once must not meet a full queue.
  g_socket_listener_set_backlog(G_SOCKET_LISTENER(listener), 1024);
  auto ip = shell::adopt(g_inet_address_new_from_string(options.address.ip.c_str()));
  if (!ip) return std::unexpected(fmt::format("{} is not an IP address", options.address.ip));
  auto address = shell::adopt(g_inet_socket_address_new(ip.get(), options.address.port));
  GSocketAddress* effective = nullptr;
  GError* raw = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(listener), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &raw)) {
    shell::GErrorPtr error(raw);
    return std::unexpected(fmt::format("cannot listen on {}: {}", options.address.authority(),
                                       error ? error->message : "unknown error"));
  }
  port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  g_signal_connect(listener, "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer core) -> gboolean {
                     return static_cast<Core*>(core)->accept_connection(connection);
                   }),
                   this);
  g_socket_service_start(listener);
  return {};
}

void Server::Core::begin_shutdown(std::chrono::milliseconds grace, std::function<void()> done) {
  stopping = true;
  if (listener != nullptr) {
    g_socket_service_stop(listener);
    g_socket_listener_close(G_SOCKET_LISTENER(listener));
  }
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  auto once = [finish] {
    if (*finish) std::exchange(*finish, {})();
  };
  if (clients.empty()) {
    once();
    return;
  }
  when_clients_gone = once;
  std::vector<SoupWebsocketConnection*> open;
  for (const auto& [connection, client] : clients) open.push_back(connection);
  for (auto* connection : open) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "server stopping");
  }
  auto* timer = g_timeout_source_new(static_cast<guint>(grace.count()));
  g_source_set_callback(
      timer,
      [](gpointer held) -> gboolean {
        (*static_cast<std::function<void()>*>(held))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(once), [](gpointer held) { delete static_cast<std::function<void()>*>(held); });
  g_source_attach(timer, context);
  g_source_unref(timer);
}

void Server::Core::clean_up() {
  for (auto& [connection, client] : clients) {
    g_signal_handlers_disconnect_by_data(connection, this);
    g_object_unref(client.socket);
    g_object_unref(connection);
  }
  clients.clear();
  if (listener != nullptr) {
    g_socket_service_stop(listener);
    g_socket_listener_close(G_SOCKET_LISTENER(listener));
    g_object_unref(std::exchange(listener, nullptr));
  }
  if (soup != nullptr) {
    soup_server_disconnect(soup);
    g_object_unref(std::exchange(soup, nullptr));
  }
}

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ServerFeeds ServerFeeds::subscribe(DataService& service) {
  return ServerFeeds{service.subscribe_dsn(), service.subscribe_trajectories(), service.subscribe_missions(),
                     service.subscribe_status()};
}

std::expected<std::unique_ptr<Server>, std::string> Server::start(ServerOptions options,
                                                                 std::shared_ptr<DataService> service,
                                                                 asio::any_io_executor executor, ServerFeeds feeds) {
  auto core = std::make_shared<Core>(std::move(options), std::move(service), executor);
  std::promise<std::expected<void, std::string>> bound;
  auto outcome = bound.get_future();
  core->thread = std::thread([raw = core.get(), &bound] {
    g_main_context_push_thread_default(raw->context);
    auto listening = raw->listen();
    const bool ok = listening.has_value();
    bound.set_value(std::move(listening));
    if (ok) g_main_loop_run(raw->loop);
    raw->clean_up();
    // Let what closing the connections scheduled run before the context goes.
    while (g_main_context_iteration(raw->context, FALSE)) {
    }
    g_main_context_pop_thread_default(raw->context);
  });
  auto listening = outcome.get();
  if (!listening) {
    core->thread.join();
    return std::unexpected(listening.error());
  }
  spawn_forwarders(executor, core, std::move(feeds));
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::~Server() { shutdown(std::chrono::milliseconds{0}); }

std::uint16_t Server::port() const { return core_->port; }

std::string Server::url() const { return fmt::format("http://{}/", core_->options.address.authority(core_->port)); }

void Server::shutdown(std::chrono::milliseconds grace) {
  if (core_->shut_down.exchange(true)) return;
  std::promise<void> closed;
  auto done = closed.get_future();
  post(core_->context, [core = core_, grace, &closed] { core->begin_shutdown(grace, [&closed] { closed.set_value(); }); });
  done.wait();
  g_main_loop_quit(core_->loop);
  core_->thread.join();
}

}  // namespace zenvara_app::serve
