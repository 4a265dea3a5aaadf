// The server in this process over real loopback sockets, fed snapshots and
// events straight into the service's broadcasts as fast as clients take them.
// (The whole `orbelin --serve` process is driven by the page's browser tests.)

#include "serve/server.hpp"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/test_page.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve {
namespace {

using namespace std::chrono_literals;
using zenvara_core::models::DsnStatus;
using zenvara_core::service::ServiceStatus;

constexpr auto kTimeout = 10s;
constexpr std::string_view kDsn = "/ws/dsn";
constexpr std::string_view kEvents = "/ws/events";

// Every descriptor of this process: the server's and the test's clients'.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Polls `done` every 10 ms for up to kTimeout; whether it came true.
template <typename Condition>
bool eventually(Condition done) {
  const auto until = std::chrono::steady_clock::now() + kTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// A snapshot of about `stations` times 1.3 kB of JSON.
DsnStatus snapshot(int stations, int serial) {
  DsnStatus status;
  status.timestamp = zenvara_core::time::Instant{} + std::chrono::seconds(serial);
  for (int s = 0; s < stations; ++s) {
    zenvara_core::models::DsnStation station{"s" + std::to_string(s), "Station " + std::to_string(s), {}};
    for (int d = 0; d < 4; ++d) {
      zenvara_core::models::DsnContact dish;
      dish.station = station.id;
      dish.station_name = station.name;
      dish.dish = "DSS" + std::to_string(s * 4 + d);
      dish.target = "SPACECRAFT-" + std::to_string(serial);
      dish.band = "X";
      dish.downlink_rate_bps = 2000000;
      dish.range_km = 1.23e9;
      dish.rtlt_seconds = 8200.5;
      station.dishes.push_back(dish);
    }
    status.stations.push_back(station);
  }
  return status;
}

// Peak resident memory since the last reset_peak_memory().
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `source` picks another loopback address to connect from, as another client would.
int connect_loopback(std::uint16_t port, int receive_buffer_bytes = 0, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer_bytes > 0) {
    // Before connecting, so that the window offered to the server is small from the start.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
  }
  if (source != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A WebSocket client of our own over a blocking socket: the upgrade, whole
// server frames (which are never masked), and masked text frames of its own.
class SocketClient {
 public:
  explicit SocketClient(std::uint16_t port, std::string_view path = kDsn, int receive_buffer_bytes = 0,
                        std::optional<std::string> origin = std::nullopt, const char* source = nullptr) {
    fd_ = connect_loopback(port, receive_buffer_bytes, source);
    std::string upgrade = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (origin) upgrade += "Origin: " + *origin + "\r\n";
    upgrade += "\r\n";
    connected_ = fd_ >= 0 && send_all(upgrade);
  }
  ~SocketClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  /// Sends one text message, masked as a client must.
  bool send_text(std::string_view text) {
    std::string frame = {'\x81', static_cast<char>(0x80 | text.size())};  // short texts only
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return text.size() < 126 && send_all(frame);
  }

  /// Sends bytes as they are; false once the server has closed.
  bool send_raw(std::string_view data) { return send_all(data); }

  /// The status line of the answer to the upgrade.
  std::string read_answer() {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      char c = 0;
      if (!read_exactly(&c, 1)) return "";
      head += c;
    }
    return head.substr(0, head.find("\r\n"));
  }

  /// The next text message's payload, or nothing on close or time-out.
  /// Frames other than text and close are skipped.
  std::optional<std::string> read_text() {
    for (;;) {
      unsigned char head[2];
      if (!read_exactly(head, 2)) return std::nullopt;
      std::uint64_t length = head[1] & 0x7f;
      if (length == 126 || length == 127) {
        unsigned char extended[8];
        const int n = length == 126 ? 2 : 8;
        if (!read_exactly(extended, n)) return std::nullopt;
        length = 0;
        for (int i = 0; i < n; ++i) length = (length << 8) | extended[i];
      }
      std::string payload(length, '\0');
      if (length > 0 && !read_exactly(payload.data(), length)) return std::nullopt;
      const int opcode = head[0] & 0x0f;
      if (opcode == 0x1) return payload;
      if (opcode == 0x8) {
        if (payload.size() >= 2) close_code_ = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
        return std::nullopt;
      }
    }
  }

  /// Reads whatever arrives until the server closes the connection; the
  /// byte count, or nothing when it stays open past the time-out.
  std::optional<std::size_t> drain_until_closed() {
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) <= 0) return std::nullopt;
      const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return total;
      total += static_cast<std::size_t>(n);
    }
  }

  bool connected() const { return connected_; }
  /// The status code of the server's close frame, once read_text met it.
  std::optional<int> close_code() const { return close_code_; }

 private:
  bool send_all(std::string_view data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  bool read_exactly(void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) <= 0) return false;
      const auto n = ::recv(fd_, at, size, 0);
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::optional<int> close_code_;
};

struct HttpAnswer {
  std::string status_line;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

HttpAnswer parse_answer(std::string_view received);

// Sends `request` as written on a connection of its own and reads until the server closes it.
HttpAnswer send_request(std::uint16_t port, std::string_view request) {
  HttpAnswer answer;
  const int fd = connect_loopback(port);
  if (fd < 0) return answer;
  std::string received;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) <= 0) break;
      const auto n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return parse_answer(received);
}

// One request on a connection of its own, read until the server closes it.
HttpAnswer http_request(std::uint16_t port, std::string_view method, std::string_view target,
                        std::string_view fields = {}) {
  return send_request(port, std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port) + "\r\nConnection: close\r\n" + std::string(fields) + "\r\n");
}

HttpAnswer parse_answer(std::string_view received) {
  HttpAnswer answer;
  const auto head_end = received.find("\r\n\r\n");
  if (head_end == std::string::npos) return answer;
  std::string_view head(received.data(), head_end);
  answer.status_line = std::string(head.substr(0, head.find("\r\n")));
  for (auto at = head.find("\r\n"); at != std::string_view::npos;) {
    const auto next = head.find("\r\n", at + 2);
    const auto line = head.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2);
    const auto colon = line.find(':');
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer.headers[name] = std::string(line.substr(colon + 2));
    at = next;
  }
  answer.body = received.substr(head_end + 4);
  return answer;
}

// Reads one answer with its Content-Length body from a connection that stays open.
std::optional<HttpAnswer> read_one_answer(int fd) {
  std::string received;
  char buffer[4096];
  for (;;) {
    const auto head_end = received.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      auto answer = parse_answer(received);
      const auto length = answer.headers.find("content-length");
      if (length == answer.headers.end() || answer.body.size() >= std::stoul(length->second)) return answer;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) <= 0) return std::nullopt;
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// How long until the server closes `fd`, reading and dropping what it sends;
// nothing when it is still open after `limit`.
std::optional<std::chrono::milliseconds> time_until_closed(int fd, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  char buffer[4096];
  for (;;) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (spent >= limit) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>((limit - spent).count())) <= 0) continue;
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
  }
}

// The message /ws/events sends for an event.
std::string event_text(std::string_view name, std::string_view payload) {
  return R"({"event":")" + std::string(name) + R"(","payload":)" + std::string(payload) + "}";
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zenvara_core::service::ServiceSettings settings;
    // No loop runs here; nothing is fetched.
    settings.horizons_url = "http://127.0.0.1:9/api/horizons.api";
    settings.dsn_url = "http://127.0.0.1:9/dsn/data/dsn.xml";
    settings.loader =
        zenvara_core::missions_config::MissionsLoader(zenvara_core::missions_config::MissionsLoader::BuiltIn{});
    service_ = zenvara_core::service::DataService::create(settings).value();
    ServerOptions options{parse_listen_address("127.0.0.1:0").value(),
                          page::PageAssets(shell_test_page_get_resource(), shell::testing::kTestPageRoot, "index.html"),
                          page::PagePolicy{"default-src 'self'", "__NONCE__"},
                          {},
                          std::nullopt,
                          {}};
    options.limits = limits();
    adjust(options);
    auto started = Server::start(std::move(options), service_, runtime_.executor(), ServerFeeds::subscribe(*service_));
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
  }

  virtual ServerLimits limits() const {
    ServerLimits limits;
    limits.max_websockets = 3;
    return limits;
  }
  virtual void adjust(ServerOptions&) const {}

  void TearDown() override {
    server_.reset();
    // The last sender goes with the service, which ends the server's forwarder.
    service_.reset();
    runtime_.join();
  }

  void publish(const DsnStatus& status) { (void)service_->dsn_sender.send(status); }

  zenvara_core::runtime::Runtime runtime_{2};
  std::shared_ptr<zenvara_core::service::DataService> service_;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, ClientThatStopsReadingIsDroppedAndCostsNoMemory) {
  SocketClient reader(server_->port());
  // A small receive window, and it never reads: what the server sends piles up.
  SocketClient stalled(server_->port(), kDsn, 4096);
  ASSERT_TRUE(reader.connected() && stalled.connected());
  ASSERT_EQ(reader.read_answer(), "HTTP/1.1 101 Switching Protocols");

  constexpr int kStations = 12;  // about 16 kB a snapshot
  const std::size_t snapshot_bytes = zenvara_core::models::to_json(snapshot(kStations, 0)).size();
  // Paced by the reader: the next snapshot goes out once it has the last one.
  auto exchange = [&](int serial) {
    publish(snapshot(kStations, serial));
    auto text = reader.read_text();
    return text && text->find("SPACECRAFT-" + std::to_string(serial) + "\"") != std::string::npos;
  };
  for (int serial = 1; serial <= 50; ++serial) ASSERT_TRUE(exchange(serial)) << serial;
  const long before_kib = resident_kib();
  constexpr int kSnapshots = 2000;  // about 32 MB for a client that took them all
  for (int serial = 51; serial <= kSnapshots; ++serial) ASSERT_TRUE(exchange(serial)) << serial;
  const long after_kib = resident_kib();

  // The stalled client got its upgrade answer and what fitted into the
  // socket buffers (the server's is 64 kB, which the kernel doubles), then
  // the connection ended.
  const auto received = stalled.drain_until_closed();
  ASSERT_TRUE(received) << "the server kept the stalled client";
  EXPECT_LT(*received, 512 * 1024 + 4 * snapshot_bytes);
  EXPECT_LT(after_kib - before_kib, 8 * 1024) << "resident KiB before " << before_kib << ", after " << after_kib;

  // The reader goes on receiving.
  EXPECT_TRUE(exchange(kSnapshots + 1));
}

TEST_F(ServerTest, EventsClientThatStopsReadingIsDroppedToo) {
  SocketClient reader(server_->port(), kEvents);
  SocketClient stalled(server_->port(), kEvents, 4096);
  ASSERT_TRUE(reader.connected() && stalled.connected());
  ASSERT_EQ(reader.read_answer(), "HTTP/1.1 101 Switching Protocols");
  ASSERT_TRUE(reader.read_text());  // the status

  // About 10 kB an event; paced by the reader, about 4 MB in all.
  zenvara_core::service::TrajectoriesStored stored;
  for (int k = 0; k < 400; ++k) stored.keys.push_back("mission-with-a-long-name-" + std::to_string(k));
  for (int serial = 1; serial <= 400; ++serial) {
    stored.stored_at = zenvara_core::time::Instant{} + std::chrono::seconds(serial);
    (void)service_->trajectories_sender.send(stored);
    ASSERT_EQ(reader.read_text(), event_text("trajectories:updated", zenvara_core::service::to_json(stored))) << serial;
  }
  const auto received = stalled.drain_until_closed();
  ASSERT_TRUE(received) << "the server kept the stalled client";
  EXPECT_LT(*received, 512 * 1024 + 4 * zenvara_core::service::to_json(stored).size());
}

TEST_F(ServerTest, EventsSocketStartsWithTheStatusThenForwardsEachBroadcast) {
  // A client from before the change sees it forwarded, so that the second
  // one below joins after it.
  SocketClient early(server_->port(), kEvents);
  ASSERT_EQ(early.read_answer(), "HTTP/1.1 101 Switching Protocols");
  auto greeting = early.read_text();
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->find("feed unreachable"), std::string::npos);
  service_->record_attempt(&ServiceStatus::dsn, "feed unreachable", std::nullopt);
  auto forwarded = early.read_text();
  ASSERT_TRUE(forwarded);
  EXPECT_TRUE(forwarded->starts_with(R"({"event":"status:updated","payload":{"as_of":")")) << *forwarded;
  ASSERT_NE(forwarded->find(R"("error":"feed unreachable")"), std::string::npos) << *forwarded;

  // Nothing new is sent: what the newcomer gets first is the status as it is.
  SocketClient events(server_->port(), kEvents);
  ASSERT_EQ(events.read_answer(), "HTTP/1.1 101 Switching Protocols");
  auto first = events.read_text();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with(R"({"event":"status:updated","payload":{"as_of":")")) << *first;
  EXPECT_NE(first->find(R"("error":"feed unreachable")"), std::string::npos) << *first;
  EXPECT_NE(first->find(R"("period_seconds":15})"), std::string::npos) << "the DSN's period: " << *first;
  EXPECT_TRUE(first->ends_with("}}"));

  SocketClient dsn(server_->port(), kDsn);
  ASSERT_EQ(dsn.read_answer(), "HTTP/1.1 101 Switching Protocols");

  // Each broadcast reaches every events client, as one message each.
  const zenvara_core::service::TrajectoriesStored stored{{"artemis-2", "artemis-2-moon"},
                                                         zenvara_core::time::Instant{} + 1000h};
  struct Broadcast {
    const char* what;
    std::function<void()> send;
    std::function<bool(const std::string&)> expected;
  };
  const Broadcast broadcasts[] = {
      {"trajectories stored", [&] { (void)service_->trajectories_sender.send(stored); },
       [&](const std::string& text) {
         return text == event_text("trajectories:updated", zenvara_core::service::to_json(stored));
       }},
      {"catalogue changed", [&] { (void)service_->missions_sender.send(zenvara_core::service::CatalogueChanged{}); },
       [](const std::string& text) { return text == event_text("missions:updated", "null"); }},
      {"status changed",
       [&] { service_->record_attempt(&ServiceStatus::horizons, "Horizons refused", std::nullopt); },
       [](const std::string& text) {
         return text.starts_with(R"({"event":"status:updated","payload":{"as_of":")") &&
                text.find(R"("error":"Horizons refused")") != std::string::npos &&
                text.find(R"("error":"feed unreachable")") != std::string::npos;
       }},
  };
  for (const auto& broadcast : broadcasts) {
    SCOPED_TRACE(broadcast.what);
    broadcast.send();
    for (SocketClient* client : {&early, &events}) {
      auto text = client->read_text();
      ASSERT_TRUE(text);
      EXPECT_TRUE(broadcast.expected(*text)) << *text;
    }
  }

  // The two paths keep their own messages: a snapshot is no event, and an
  // event reaches no DSN client.
  publish(snapshot(1, 7));
  auto text = dsn.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-7"), std::string::npos);
  (void)service_->missions_sender.send(zenvara_core::service::CatalogueChanged{});
  EXPECT_EQ(events.read_text(), event_text("missions:updated", "null"));
  publish(snapshot(1, 8));
  text = dsn.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-8"), std::string::npos);
}

TEST_F(ServerTest, NewClientGetsTheLatestSnapshotAndBothPathsShareTheCap) {
  publish(snapshot(1, 7));
  // The forwarder hands the snapshot over asynchronously: a client that
  // arrives first just waits for it, so the first one below may get it late.
  SocketClient first(server_->port(), kDsn);
  ASSERT_EQ(first.read_answer(), "HTTP/1.1 101 Switching Protocols");
  auto text = first.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-7"), std::string::npos);

  auto events = std::make_unique<SocketClient>(server_->port(), kEvents);
  ASSERT_EQ(events->read_answer(), "HTTP/1.1 101 Switching Protocols");
  SocketClient third(server_->port(), kDsn);
  ASSERT_EQ(third.read_answer(), "HTTP/1.1 101 Switching Protocols");
  text = third.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-7"), std::string::npos);

  // Three open of three: one more on either path is turned away.
  for (auto path : {kDsn, kEvents}) {
    SocketClient fourth(server_->port(), path);
    EXPECT_EQ(fourth.read_answer(), "HTTP/1.1 503 Service Unavailable") << path;
  }
  // One leaves, and its place is free again.
  events.reset();
  EXPECT_TRUE(eventually([&] {
    SocketClient next(server_->port(), kEvents);
    return next.read_answer() == "HTTP/1.1 101 Switching Protocols";
  }));
}

TEST_F(ServerTest, SocketsOfForeignPagesAreRefused) {
  const std::string own = "http://127.0.0.1:" + std::to_string(server_->port());
  struct Case {
    std::string_view path;
    std::optional<std::string> origin;
    const char* answer;
  };
  const Case cases[] = {
      {kEvents, "http://evil.example", "HTTP/1.1 403 Forbidden"},
      {kEvents, "http://127.0.0.1:1", "HTTP/1.1 403 Forbidden"},
      {kEvents, "null", "HTTP/1.1 403 Forbidden"},
      {kDsn, "http://evil.example", "HTTP/1.1 403 Forbidden"},
      // A page of this server, and a client that is no browser.
      {kEvents, own, "HTTP/1.1 101 Switching Protocols"},
      {kEvents, std::nullopt, "HTTP/1.1 101 Switching Protocols"},
      {kDsn, own, "HTTP/1.1 101 Switching Protocols"},
  };
  std::vector<std::unique_ptr<SocketClient>> open;  // within the cap of three
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.origin.value_or("no page"));
    auto client = std::make_unique<SocketClient>(server_->port(), c.path, 0, c.origin);
    EXPECT_EQ(client->read_answer(), c.answer);
    open.push_back(std::move(client));
  }
}

TEST_F(ServerTest, ClientsThatLeaveLeaveNothingBehind) {
  // Up to the cap of three each time: a client the server kept after it
  // left would also keep the next round out.
  auto round = [&] {
    SocketClient dsn(server_->port(), kDsn);
    SocketClient events(server_->port(), kEvents);
    SocketClient talker(server_->port(), kEvents);
    for (SocketClient* client : {&dsn, &events, &talker}) {
      if (client->read_answer() != "HTTP/1.1 101 Switching Protocols") return false;
    }
    if (!events.read_text() || !talker.read_text()) return false;
    // The page sends nothing: a client that does is sent a close frame.
    if (!talker.send_text("hello") || talker.read_text() || talker.close_code() != 1008) return false;
    // Then all three just go.
    return true;
  };
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(round()) << i;
    ASSERT_TRUE(eventually([&] { return open_descriptors() == before; }))
        << open_descriptors() << " descriptors open, " << before << " before";
  }
  const long before_kib = resident_kib();
  constexpr int kRounds = 300;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(round()) << i;
    ASSERT_TRUE(eventually([&] { return open_descriptors() == before; }))
        << open_descriptors() << " descriptors open, " << before << " before";
  }
  // Far less than a connection's objects and buffers, 900 times over.
  const long after_kib = resident_kib();
  EXPECT_LT(after_kib - before_kib, 1024) << "resident KiB before " << before_kib << ", after " << after_kib;

  // The status answer, too, leaves nothing open.
  EXPECT_EQ(http_request(server_->port(), "GET", "/api/status").status_line, "HTTP/1.1 200 OK");
  EXPECT_TRUE(eventually([&] { return open_descriptors() == before; }));
}

TEST_F(ServerTest, StatusIsAnsweredAsItIsNowAndNeverFromACache) {
  service_->record_attempt(&ServiceStatus::dsn, "feed unreachable", std::nullopt);
  const std::string expected_since = zenvara_core::service::to_json(service_->status(), zenvara_core::time::Instant{});
  // Everything after "as_of": the sources.
  const std::string sources = expected_since.substr(expected_since.find(R"(,"horizons")"));
  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    auto answer = http_request(server_->port(), method, "/api/status");
    EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.headers["content-type"], "application/json");
    EXPECT_EQ(answer.headers["cache-control"], "no-cache");
    EXPECT_EQ(answer.headers["x-content-type-options"], "nosniff");
    if (std::string_view(method) == "HEAD") {
      EXPECT_EQ(answer.body, "");
      continue;
    }
    EXPECT_TRUE(answer.body.starts_with(R"({"as_of":")")) << answer.body;
    EXPECT_TRUE(answer.body.ends_with(sources)) << answer.body;
  }
}

TEST_F(ServerTest, KeepAliveConnectionsThatClientsCloseAreReleased) {
  const std::size_t before = open_descriptors();
  const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n";
  for (int i = 0; i < 300; ++i) {
    const int fd = connect_loopback(server_->port());
    ASSERT_GE(fd, 0);
    // Two requests on the connection, then the client goes, as browsers and proxies do.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      auto answer = read_one_answer(fd);
      ASSERT_TRUE(answer) << i;
      ASSERT_EQ(answer->status_line, "HTTP/1.1 200 OK");
      ASSERT_EQ(answer->headers.count("connection"), 0u) << "kept open";
    }
    ::close(fd);
  }
  // Upgrades refused at the cap of three go too.
  {
    std::vector<std::unique_ptr<SocketClient>> open;
    for (int i = 0; i < 3; ++i) {
      open.push_back(std::make_unique<SocketClient>(server_->port()));
      ASSERT_EQ(open.back()->read_answer(), "HTTP/1.1 101 Switching Protocols");
    }
    for (int i = 0; i < 50; ++i) {
      SocketClient refused(server_->port());
      ASSERT_EQ(refused.read_answer(), "HTTP/1.1 503 Service Unavailable");
    }
  }
  EXPECT_TRUE(eventually([&] { return open_descriptors() == before; }))
      << open_descriptors() << " descriptors open, " << before << " before";
}

TEST_F(ServerTest, RequestsWithBodiesAreAnsweredWithoutReadingThem) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  constexpr std::size_t k64MiB = 64 << 20;
  struct Case {
    const char* what;
    std::string head;
    const char* status_line;
  };
  const Case cases[] = {
      {"a POST", "POST /api/missions HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"a chunked PUT", "PUT / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"a GET with a body", "GET /api/missions HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"a foreign Host", "GET / HTTP/1.1\r\nHost: rebind.example\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"a head too large", "GET / HTTP/1.1\r\n" + host + "X-Filler: " + std::string(9000, 'x'), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a target too long", "GET /" + std::string(9000, 'q'), "HTTP/1.1 414 URI Too Long"},
  };
  const std::string chunk(256 * 1024, 'b');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_peak_memory();
    const long base_kib = resident_kib();
    const int fd = connect_loopback(server_->port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.head.size()));
    // Send up to 64 MiB more while reading the answer, until the server closes.
    std::string received;
    std::size_t sent = 0;
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + kTimeout;
    while (!closed && std::chrono::steady_clock::now() < until) {
      pollfd ready{fd, static_cast<short>(POLLIN | (sent < k64MiB ? POLLOUT : 0)), 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const auto n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
          closed = true;
        }
      } else if (ready.revents & POLLOUT) {
        const auto n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
    EXPECT_TRUE(closed) << "still open after " << sent << " bytes of body";
    EXPECT_EQ(parse_answer(received).status_line, c.status_line);
    // The server kept none of it: peak memory barely moved.
    EXPECT_LT(peak_resident_kib() - base_kib, 8 * 1024) << sent << " bytes sent";
  }
}

TEST_F(ServerTest, ManyRangesGetThePlainAnswer) {
  const auto plain = http_request(server_->port(), "GET", "/api/missions");
  ASSERT_EQ(plain.status_line, "HTTP/1.1 200 OK");
  std::string ranges = "Range: bytes=0-";
  while (ranges.size() < 7900) ranges += ",0-";
  const auto ranged = http_request(server_->port(), "GET", "/api/missions", ranges + "\r\n");
  EXPECT_EQ(ranged.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(ranged.headers.count("content-range"), 0u);
  EXPECT_EQ(ranged.body, plain.body);
}

TEST_F(ServerTest, RequestsThatCouldBeReadTwoWaysAreRefused) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  for (const std::string& fields : {host + "Content-Length: 0\r\nContent-Length: 10\r\n", host + "Host: rebind.example\r\n",
                                    host + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n"}) {
    SCOPED_TRACE(fields);
    auto answer = send_request(server_->port(), "GET /api/missions HTTP/1.1\r\n" + fields + "\r\n");
    EXPECT_EQ(answer.status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(answer.headers["connection"], "close");
  }
}

TEST_F(ServerTest, AFragmentedMessageIsRefusedAtItsFirstFrame) {
  SocketClient client(server_->port(), kEvents);
  ASSERT_EQ(client.read_answer(), "HTTP/1.1 101 Switching Protocols");
  ASSERT_TRUE(client.read_text());  // the status
  // A text frame without FIN, masked, of 1 KiB, then continuation frames.
  auto frame = [](char first) {
    std::string bytes{first, static_cast<char>(0x80 | 126), 0x04, 0x00, 0x11, 0x22, 0x33, 0x44};
    return bytes + std::string(1024, 'x');
  };
  ASSERT_TRUE(client.send_raw(frame(0x01)));
  EXPECT_FALSE(client.read_text());
  EXPECT_EQ(client.close_code(), 1008);
  reset_peak_memory();
  const long base_kib = resident_kib();
  const std::string more = frame(0x00);
  std::size_t sent = 0;
  while (sent < (32u << 20) && client.send_raw(more)) sent += more.size();
  EXPECT_LT(sent, 32u << 20) << "the server kept reading";
  EXPECT_LT(peak_resident_kib() - base_kib, 8 * 1024) << sent << " bytes sent";
}

class BehindAProxy : public ServerTest {
 protected:
  void adjust(ServerOptions& options) const override {
    options.public_origin = parse_public_origin("https://orbelin.example.org").value();
  }
};

TEST_F(BehindAProxy, PublicNameAndItsPagesAreAnswered) {
  auto with_host = [&](const std::string& host) {
    return send_request(server_->port(), "GET /api/status HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n").status_line;
  };
  EXPECT_EQ(with_host("orbelin.example.org"), "HTTP/1.1 200 OK");  // proxy_set_header Host $host
  EXPECT_EQ(with_host("127.0.0.1:" + std::to_string(server_->port())), "HTTP/1.1 200 OK");  // the proxy's own
  EXPECT_EQ(with_host("rebind.example"), "HTTP/1.1 403 Forbidden");
  // A browser on the public origin, through a proxy that sends the origin's address as Host.
  SocketClient page(server_->port(), kDsn, 0, "https://orbelin.example.org");
  EXPECT_EQ(page.read_answer(), "HTTP/1.1 101 Switching Protocols");
  SocketClient foreign(server_->port(), kDsn, 0, "https://evil.example");
  EXPECT_EQ(foreign.read_answer(), "HTTP/1.1 403 Forbidden");
}

class FewPerAddress : public ServerTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits;
    limits.max_connections = 8;
    limits.max_connections_per_address = 3;
    limits.max_websockets = 8;
    limits.max_websockets_per_address = 2;
    return limits;
  }
};

TEST_F(FewPerAddress, OneAddressCannotTakeAllConnections) {
  const std::size_t before = open_descriptors();
  const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n";
  auto answered = [&](int fd) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    return read_one_answer(fd).has_value();
  };
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(connect_loopback(server_->port()));
    ASSERT_TRUE(answered(held.back())) << i;
  }
  const int one_more = connect_loopback(server_->port());
  EXPECT_FALSE(answered(one_more));
  ::close(one_more);
  // Another client is still served.
  const int other = connect_loopback(server_->port(), 0, "127.0.0.2");
  ASSERT_GE(other, 0);
  EXPECT_TRUE(answered(other));
  ::close(other);
  for (int fd : held) ::close(fd);

  // And the same for WebSockets, once the server has let the connections above go.
  ASSERT_TRUE(eventually([&] { return open_descriptors() == before; }));
  SocketClient first(server_->port(), kDsn);
  SocketClient second(server_->port(), kEvents);
  ASSERT_EQ(first.read_answer(), "HTTP/1.1 101 Switching Protocols");
  ASSERT_EQ(second.read_answer(), "HTTP/1.1 101 Switching Protocols");
  SocketClient third(server_->port(), kDsn);
  EXPECT_EQ(third.read_answer(), "HTTP/1.1 429 Too Many Requests");
  SocketClient elsewhere(server_->port(), kDsn, 0, std::nullopt, "127.0.0.2");
  EXPECT_EQ(elsewhere.read_answer(), "HTTP/1.1 101 Switching Protocols");
}

class SmallSnapshots : public ServerTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits;
    limits.max_snapshot_bytes = 4096;
    return limits;
  }
};

TEST_F(SmallSnapshots, OversizedSnapshotIsNotSent) {
  SocketClient client(server_->port());
  ASSERT_EQ(client.read_answer(), "HTTP/1.1 101 Switching Protocols");
  publish(snapshot(8, 1));  // about 10 kB
  publish(snapshot(1, 2));
  auto text = client.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-2\""), std::string::npos);
  // A newcomer gets the last snapshot that was sent, not the oversized one.
  SocketClient newcomer(server_->port());
  ASSERT_EQ(newcomer.read_answer(), "HTTP/1.1 101 Switching Protocols");
  text = newcomer.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-2\""), std::string::npos);
}

class ShortTimeOuts : public ServerTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits;
    limits.idle_timeout = 1s;
    limits.request_head_timeout = 1s;
    limits.websocket_timeout = 4s;
    limits.websocket_ping_interval = 60s;
    return limits;
  }
};

TEST_F(ShortTimeOuts, SocketOutlivesTheIdleTimeOutOfHttp) {
  // A page sends nothing on its socket: the time-out of an idle HTTP
  // connection must not apply to it once it is upgraded.
  SocketClient client(server_->port());
  ASSERT_EQ(client.read_answer(), "HTTP/1.1 101 Switching Protocols");
  const auto until = std::chrono::steady_clock::now() + 2500ms;
  int serial = 0;
  while (std::chrono::steady_clock::now() < until) {
    publish(snapshot(1, ++serial));
    auto text = client.read_text();
    ASSERT_TRUE(text) << "closed after " << serial << " snapshots";
    ASSERT_NE(text->find("SPACECRAFT-" + std::to_string(serial) + "\""), std::string::npos);
  }
}

TEST_F(ShortTimeOuts, IdleAndTricklingConnectionsAreClosed) {
  const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n";
  // Silent from the start.
  const int silent = connect_loopback(server_->port());
  // Idle after an answer, kept alive.
  const int idle = connect_loopback(server_->port());
  ASSERT_EQ(::send(idle, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(read_one_answer(idle));
  for (int fd : {silent, idle}) {
    const auto closed_after = time_until_closed(fd, 5s);
    EXPECT_TRUE(closed_after) << "still open";
    ::close(fd);
  }
  // A head sent a byte at a time, each well within the idle time-out.
  const int trickle = connect_loopback(server_->port());
  const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(40, 'z');
  bool closed = false;
  for (std::size_t i = 0; i < head.size() && !closed; ++i) {
    closed = ::send(trickle, &head[i], 1, MSG_NOSIGNAL) != 1 || time_until_closed(trickle, 200ms).has_value();
  }
  EXPECT_TRUE(closed) << "a head trickled for 8 s";
  ::close(trickle);
}

}  // namespace
}  // namespace zenvara_app::serve
