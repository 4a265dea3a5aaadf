// orbelin-socket-fanout: opens many DSN WebSockets on a running
// `orbelin --serve`, waits for the snapshots the server pushes (one per DSN
// poll) and reports, per snapshot, how long after the first client had it the
// last one had it; with --pid, the server's resident memory before and after.
//
//   orbelin-socket-fanout --port 8080 [--clients 1000] [--snapshots 3] [--pid PID]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One connection's state. The buffer holds bytes received but not yet used: first the HTTP answer,
// then any frame that is still incomplete.
struct Client {
  int fd = -1;
  bool upgraded = false;
  std::string buffer;
  int messages = 0;
  Clock::time_point last_message{};
};

// Reads the VmRSS line of /proc. For "VmRSS:   20480 kB" the label is cut off, and stol skips the
// blanks and stops at the unit, giving 20480. Returns -1 when the file can't be read or has no
// such line.
long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Answers a ping as a browser does: with a pong carrying the same payload
// (client frames are masked; a zero mask leaves the payload as it is).
void pong(const Client& client, std::string_view payload) {
  // The first byte marks a final frame with the pong opcode, the second holds the mask bit and the
  // length, and four zero mask bytes follow. The length fits in seven bits because WebSocket
  // control frames carry at most 125 bytes.
  std::string frame{static_cast<char>(0x8a), static_cast<char>(0x80 | payload.size()), 0, 0, 0, 0};
  frame.append(payload);
  (void)send(client.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// Takes the whole frames out of `client.buffer`; returns the text messages among them.
int take_frames(Client& client) {
  int texts = 0;
  // The loop only moves an offset over this view; the buffer itself must not change until the loop
  // is done, since rest and the ping payload point into it.
  std::string_view data = client.buffer;
  std::size_t used = 0;
  for (;;) {
    auto rest = data.substr(used);
    if (rest.size() < 2) break;
    // Lengths up to 125 sit in the second byte; 126 and 127 announce a big-endian length in the
    // next 2 or 8 bytes. The bytes 81 7e 01 2c give length 300 and header 4, so the frame takes
    // 304 bytes. Server frames are unmasked, so no mask key is skipped.
    std::uint64_t length = static_cast<unsigned char>(rest[1]) & 0x7f;
    std::size_t header = 2;
    if (length == 126 || length == 127) {
      const std::size_t n = length == 126 ? 2 : 8;
      if (rest.size() < 2 + n) break;
      length = 0;
      for (std::size_t i = 0; i < n; ++i) length = (length << 8) | static_cast<unsigned char>(rest[2 + i]);
      header += n;
    }
    // An incomplete frame stays in the buffer and is parsed again from its start once more bytes
    // have arrived.
    if (rest.size() < header + length) break;
    const int opcode = static_cast<unsigned char>(rest[0]) & 0x0f;
    if (opcode == 0x1) ++texts;
    if (opcode == 0x9) pong(client, rest.substr(header, length));
    used += header + length;
  }
  client.buffer.erase(0, used);
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int clients_wanted = 1000;
  int snapshots = 3;
  int pid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    // A value that is not a number becomes 0, which for the port leads to the usage message.
    const int value = std::atoi(argv[i + 1]);
    if (arg == "--port") port = value;
    else if (arg == "--clients") clients_wanted = value;
    else if (arg == "--snapshots") snapshots = value;
    else if (arg == "--pid") pid = value;
  }
  if (port <= 0) {
    std::fputs("usage: orbelin-socket-fanout --port N [--clients N] [--snapshots N] [--pid PID]\n", stderr);
    return 2;
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Each client holds a descriptor, so the soft limit is raised to the hard one, the most a
  // process may set without privileges.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  const long rss_before = pid > 0 ? resident_kib(pid) : -1;
  const int poller = epoll_create1(0);
  std::vector<Client> clients(static_cast<std::size_t>(clients_wanted));
  const std::string upgrade = "GET /ws/dsn HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const auto connect_start = Clock::now();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto& client = clients[i];
    client.fd = socket(AF_INET, SOCK_STREAM, 0);
    // A crowd comes from many addresses, and the server caps what one address
    // may hold: 100 clients from each of 127.0.1.0, 127.0.1.1, ...
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | static_cast<std::uint32_t>(i / 100));
    bind(client.fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is still blocking here, so clients connect one after another and a refused
    // connection shows at once.
    if (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(client.fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(upgrade.size())) {
      std::fprintf(stderr, "client %zu could not connect\n", i);
      return 1;
    }
    // Needed by the read loop below, which calls recv until nothing is left; on a blocking socket
    // that last call would hang.
    fcntl(client.fd, F_SETFL, fcntl(client.fd, F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // The index leads from an event back to its client.
    event.data.u64 = i;
    epoll_ctl(poller, EPOLL_CTL_ADD, client.fd, &event);
  }

  // Every client counts its text messages; a round ends when all have one more.
  int upgraded = 0;
  // Handles socket events until done() holds, returning true, or until the timeout passes,
  // returning false. The condition is checked between batches of events, so a batch is always
  // handled to its end.
  auto run_until = [&](auto done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::vector<epoll_event> events(256);
    char chunk[65536];
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      const int n = epoll_wait(poller, events.data(), static_cast<int>(events.size()), static_cast<int>(left));
      // Taken once per wake-up, before any reading, so the time spent parsing is not counted.
      // Clients served in the same batch share this time and show no spread between them.
      const auto now = Clock::now();
      for (int e = 0; e < n; ++e) {
        auto& client = clients[events[e].data.u64];
        for (;;) {
          const auto got = recv(client.fd, chunk, sizeof chunk, 0);
          if (got <= 0) break;
          client.buffer.append(chunk, static_cast<std::size_t>(got));
        }
        if (!client.upgraded) {
          const auto end = client.buffer.find("\r\n\r\n");
          // The answer's headers may arrive in pieces; what has come so far waits in the buffer.
          if (end == std::string::npos) continue;
          if (!client.buffer.starts_with("HTTP/1.1 101")) {
            std::fprintf(stderr, "upgrade refused: %s\n", client.buffer.substr(0, client.buffer.find("\r\n")).c_str());
            std::exit(1);
          }
          // Only the headers are removed. Frames that came in the same read stay and are taken
          // just below, with no need for another event.
          client.buffer.erase(0, end + 4);
          client.upgraded = true;
          ++upgraded;
        }
        if (const int texts = take_frames(client); texts > 0) {
          client.messages += texts;
          client.last_message = now;
        }
      }
    }
    return true;
  };

  if (!run_until([&] { return upgraded == clients_wanted; }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "only %d of %d clients were upgraded\n", upgraded, clients_wanted);
    return 1;
  }
  const double connect_ms = std::chrono::duration<double, std::milli>(Clock::now() - connect_start).count();
  // The snapshot of the last poll, sent right after each upgrade.
  run_until([&] { return std::ranges::all_of(clients, [](const Client& c) { return c.messages >= 1; }); },
            std::chrono::seconds(30));
  const long rss_connected = pid > 0 ? resident_kib(pid) : -1;
  std::printf("clients: %d upgraded in %.0f ms\n", clients_wanted, connect_ms);
  if (pid > 0) std::printf("server RSS: %ld KiB before, %ld KiB with %d clients\n", rss_before, rss_connected, clients_wanted);

  std::vector<double> spreads;
  for (int round = 0; round < snapshots; ++round) {
    // The slowest client sets the base. With counts of 1, 1 and 2 the base is 1, so the round
    // waits for the first two while the third already qualifies.
    const int base = std::ranges::min(clients, {}, &Client::messages).messages;
    if (!run_until([&] { return std::ranges::all_of(clients, [&](const Client& c) { return c.messages > base; }); },
                   std::chrono::seconds(40))) {
      std::fprintf(stderr, "snapshot %d did not reach every client\n", round + 1);
      return 1;
    }
    // Each new message overwrites last_message, so the times are read right after the round ends.
    // Arrivals at 3, 5 and 12 ms give a spread of 9 ms.
    const auto first = std::ranges::min(clients, {}, &Client::last_message).last_message;
    const auto last = std::ranges::max(clients, {}, &Client::last_message).last_message;
    spreads.push_back(std::chrono::duration<double, std::milli>(last - first).count());
    std::printf("snapshot %d: last of %d clients had it %.1f ms after the first\n", round + 1, clients_wanted,
                spreads.back());
    std::fflush(stdout);
  }
  // Read before the sockets are closed, so the figure still includes the open connections.
  if (pid > 0) std::printf("server RSS after the snapshots: %ld KiB\n", resident_kib(pid));
  for (auto& client : clients) close(client.fd);
  return 0;
}
