// The server in this process over real loopback sockets, fed snapshots
// straight into the service's DSN broadcast as fast as clients take them.
// (The whole `orbelin --serve` process is driven by the page's browser tests.)

#include "serve/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/test_page.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve {
namespace {

using namespace std::chrono_literals;
using zenvara_core::models::DsnStatus;

constexpr auto kTimeout = 10s;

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

// A WebSocket client of our own over a blocking socket: the upgrade, then
// whole server frames (which are never masked), nothing more.
class SocketClient {
 public:
  SocketClient(std::uint16_t port, int receive_buffer_bytes = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer_bytes > 0) {
      // Before connecting, so that the window offered to the server is small from the start.
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes, sizeof receive_buffer_bytes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string upgrade = "GET /ws/dsn HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    connected_ = connected_ && ::send(fd_, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(upgrade.size());
  }
  ~SocketClient() { ::close(fd_); }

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
      if (opcode == 0x8) return std::nullopt;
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

 private:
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
};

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
                          shell::PageAssets(shell_test_page_get_resource(), shell::testing::kTestPageRoot, "index.html"),
                          shell::PagePolicy{"default-src 'self'", "__NONCE__"},
                          {}};
    options.limits = limits();
    auto started = Server::start(std::move(options), service_, runtime_.executor(), service_->subscribe_dsn());
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
  }

  virtual ServerLimits limits() const {
    ServerLimits limits;
    limits.max_websockets = 3;
    return limits;
  }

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
  SocketClient stalled(server_->port(), 4096);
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

TEST_F(ServerTest, NewClientGetsTheLatestSnapshotAndTheCapHolds) {
  publish(snapshot(1, 7));
  // The forwarder hands the snapshot over asynchronously: a client that
  // arrives first just waits for it, so the first one below may get it late.
  SocketClient first(server_->port());
  ASSERT_EQ(first.read_answer(), "HTTP/1.1 101 Switching Protocols");
  auto text = first.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-7"), std::string::npos);

  SocketClient second(server_->port());
  ASSERT_EQ(second.read_answer(), "HTTP/1.1 101 Switching Protocols");
  text = second.read_text();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("SPACECRAFT-7"), std::string::npos);

  SocketClient third(server_->port());
  ASSERT_EQ(third.read_answer(), "HTTP/1.1 101 Switching Protocols");
  SocketClient fourth(server_->port());
  EXPECT_EQ(fourth.read_answer(), "HTTP/1.1 503 Service Unavailable");
}

class ShortTimeOuts : public ServerTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits;
    limits.idle_timeout = 1s;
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

}  // namespace
}  // namespace zenvara_app::serve
