// Measures the release app against a bare GTK 3 + WebKitGTK window of the
// same size (orbelin-bare-window), under the X server of DISPLAY (./dev
// bench-app runs it under Xvfb) and against the in-process stand-in for the
// outside services:
//
//   - time from spawn to the mission cards being painted (median of runs),
//     read from the screen: the sidebar shows three or more cards;
//   - CPU of the whole process tree (host and WebKit's processes) per wall
//     second over a window after settling, with and without trajectories,
//     the runs of the app and of the bare window interleaved so that a busy
//     machine weighs on both alike; every run's figure is printed;
//     and against the bare window with a live plot beside the cards (the
//     path drawn once, a beating marker, an overlay figure and a stamp
//     repainted each second), the visible work of a selected live mission;
//   - summed RSS (and PSS) of the tree, and where it lies: each process's
//     resident anonymous, file-backed and shared memory;
//   - the bridge's get_trajectory round trip for 241 samples, timed in the
//     page (the app's own shell and commands, run in a child of this
//     program), against a bare POST to the page's own URI scheme answered
//     with a body of that size.
//
// It prints figures and ratios; it never fails on a slow machine.
//
//   orbelin-app-bench --app PATH --bare PATH [--seconds 30] [--runs 3] [--start-only]
//
// --start-only measures start-up alone, and prints every run.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "orbelin/commands.hpp"
#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "shell/app.hpp"
#include "standin/standin.hpp"
#include "test_support/web_view.hpp"
#include "zenvara_core/runtime/runtime.hpp"

// Runs the app and the bare window one at a time as child processes and measures them from
// outside: cards are counted from pixels of the X screen, CPU and memory are read from /proc for
// the tree under the child's pid. main does start-up runs, then idle runs, then round trips;
// before another window starts, the last one is stopped and its cards are given time to leave the
// screen, because the same column of pixels times the next one. The log of the first app start
// settles the rendering and sandbox arguments of the bare window. For the app's round trips the
// program starts itself again with --bridge-child, and the times come back through that child's
// log.
extern char** environ;

namespace {

using namespace std::chrono;
using Clock = steady_clock;

// ---- processes -------------------------------------------------------------

std::map<pid_t, pid_t> parents() {
  // Maps each pid to its parent's pid, from one pass over /proc. Processes may end during the
  // pass; one whose stat can no longer be read is left out.
  std::map<pid_t, pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'. In "71 (a) b) S 40 ..." the text after it is "S 40 ...", which
    // gives state S and parent 40.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    out[std::stoi(name)] = ppid;
  }
  return out;
}

// The root and every process below it (WebKit's web and network processes,
// and the sandbox's helpers between them).
std::vector<pid_t> tree(pid_t root) {
  // One snapshot of the parent links serves the whole walk, so the result is consistent in itself
  // but says nothing of processes started later. The root is in the list even when it has already
  // ended.
  const auto parent_of = parents();
  std::vector<pid_t> out{root};
  // Breadth first: children are appended to the list being walked, and the loop reaches them in
  // turn. It goes by index because push_back may move the elements.
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parent_of)
      if (ppid == out[i]) out.push_back(pid);
  }
  return out;
}

// utime + stime in clock ticks; nothing once the process is gone.
std::optional<long long> cpu_ticks(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // Cuts off the pid and the name, as in parents(), so fields[0] is the third field of stat and
  // fields[11] the fourteenth. Both times are cumulative since the process began; a caller needs
  // two readings to get a rate.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
  if (fields.size() < 13) return std::nullopt;
  return std::stoll(fields[11]) + std::stoll(fields[12]);  // fields 14 and 15 of stat
}

// Reads one figure from a "Key:   123 kB" line of a /proc file. The key must include its colon, so
// that it matches one name and not a longer one. A missing file or key gives 0, which callers
// can't tell from a true zero.
long status_kib(pid_t pid, const std::string& file, std::string_view key) {
  std::ifstream in(fmt::format("/proc/{}/{}", pid, file));
  std::string line;
  while (std::getline(in, line)) {
    // atol skips the blanks after the key and stops at the unit: "VmRSS:    5120 kB" gives 5120.
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

// Sums over a process tree, in KiB. RSS counts a page shared by several processes once for each of
// them, while PSS splits it among its users, so the RSS sum is the larger when much is shared.
struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;
  int processes = 0;
  // One line per process: its name and where its resident memory lies.
  std::vector<std::string> breakdown;
};

// The kernel's short name of the process; empty when the process has gone.
std::string process_name(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(in, name);
  return name;
}

// Walks the tree once and reads several /proc files per process, one after another, so the figures
// of a busy process may differ by the moment they were read.
Memory memory(pid_t root) {
  Memory m;
  for (const pid_t pid : tree(root)) {
    const long rss = status_kib(pid, "status", "VmRSS:");
    if (rss == 0) continue;  // helpers without memory of their own (bwrap's reaper) or gone
    const long pss = status_kib(pid, "smaps_rollup", "Pss:");
    m.rss_kib += rss;
    m.pss_kib += pss;
    ++m.processes;
    m.breakdown.push_back(fmt::format("{:<20} RSS {:7.1f} MiB (anon {:6.1f}, file {:6.1f}, shmem {:5.1f}), PSS {:6.1f} MiB",
                                      process_name(pid), rss / 1024.0,
                                      status_kib(pid, "status", "RssAnon:") / 1024.0,
                                      status_kib(pid, "status", "RssFile:") / 1024.0,
                                      status_kib(pid, "status", "RssShmem:") / 1024.0, pss / 1024.0));
  }
  return m;
}

// Percent of one core used by the tree over `window`.
double tree_cpu_percent(pid_t root, seconds window) {
  // Takes the ticks of each process before and after a sleep and adds up the differences. Example:
  // 150 ticks more at 100 ticks per second over 30 s is 1.5 s of CPU, so 5 %. Several busy threads
  // or processes can bring the result above 100.
  std::map<pid_t, long long> before;
  for (const pid_t pid : tree(root))
    if (auto t = cpu_ticks(pid)) before[pid] = *t;
  const auto start = Clock::now();
  std::this_thread::sleep_for(window);
  // Divides by the time that really passed, since sleep_for may take longer than asked on a loaded
  // machine.
  const double wall = duration<double>(Clock::now() - start).count();
  long long used = 0;
  // The tree is read anew, so a process started during the window is included. It has no entry in
  // before, and all its ticks count from zero.
  for (const pid_t pid : tree(root)) {
    const auto t = cpu_ticks(pid);
    if (!t) continue;
    const auto it = before.find(pid);
    used += *t - (it != before.end() ? it->second : 0);
  }
  return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

// A started process and the file that takes its output. The path is kept so that the log can be
// read after stop().
struct Child {
  pid_t pid = -1;
  std::string log_path;
};

// Starts argv[0] with this program's environment, where entries of env replace those of the same
// name. argv[0] must be a path, as posix_spawn does not search PATH. A failed start ends the whole
// benchmark.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log_path) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view item(*e);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos) merged[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_items;
  for (const auto& [k, v] : merged) env_items.push_back(k + "=" + v);
  // envp points into the strings of env_items, so it is filled only once that vector is complete:
  // a later push_back could move the strings and leave the pointers dangling. argp depends on args
  // in the same way.
  std::vector<char*> envp;
  for (auto& item : env_items) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // With group 0 the child leads a new process group whose id is its own pid. stop() relies on
  // this when it signals -child.pid; without it the signal would not find the child's group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Standard output goes to the log first and standard error is then made a copy of it; in the
  // other order, errors would still go to the parent's output. O_TRUNC empties the log of an
  // earlier run with the same name.
  posix_spawn_file_actions_addopen(&files, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  Child child{-1, log_path};
  if (posix_spawn(&child.pid, argp[0], &files, &attr, argp.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argp[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  return child;
}

// Asks the tree to end with SIGTERM, waits up to 5 s for the child itself, then sends SIGKILL to
// whatever is left and reaps the child.
void stop(const Child& child) {
  // The tree is listed before the first signal: once a parent dies its children get another parent
  // and can't be found from child.pid any more. The list also covers descendants that have left
  // the child's process group.
  const auto all = tree(child.pid);
  kill(-child.pid, SIGTERM);
  for (const pid_t pid : all) kill(pid, SIGTERM);
  const auto deadline = Clock::now() + seconds(5);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended and
  // been reaped. In the second case the blocking waitpid below returns at once with an error,
  // which is ignored.
  while (waitpid(child.pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(20));
  kill(-child.pid, SIGKILL);
  for (const pid_t pid : all) kill(pid, SIGKILL);
  waitpid(child.pid, &status, 0);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- the screen --------------------------------------------------------------

// Both pages lay out a 340 px sidebar at the right of a 1400 px window at the
// screen's top left (no window manager); this column runs through the cards'
// left padding.
constexpr int kProbeX = 1400 - 340 + 1 + 12 + 4;
// Height of the column that is captured. The screen must be at least this high and wider than
// kProbeX, as XGetImage accepts only a rectangle that lies within the root window.
constexpr int kWindowHeight = 900;

// Holds the X connection for the length of the benchmark and reads the screen instead of asking
// the windows, so the app and the bare window are judged by the same test.
class ScreenProbe {
 public:
  ScreenProbe() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
      std::fputs("no X display (run under xvfb-run, as ./dev bench-app does)\n", stderr);
      std::exit(1);
    }
  }
  ~ScreenProbe() { XCloseDisplay(display_); }

  // Cards are runs of the card background (#1a2332) down the probe column;
  // the loading placeholder is one such run.
  int card_runs() const {
    // Fetches a strip one pixel wide, which keeps each poll cheap. The image belongs to the caller
    // and is freed below.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), kProbeX, 0, 1, kWindowHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    int runs = 0;
    int length = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
      const unsigned long pixel = XGetPixel(image, 0, y);
      // Looks at the lowest 8 bits only, so the caller shifts the wanted colour channel down
      // first: red by 16, green by 8, blue not at all. A difference of up to 3 per channel is
      // accepted.
      const auto near = [](unsigned long value, int want) { return std::abs(static_cast<int>(value & 0xff) - want) <= 3; };
      const bool card = near(pixel >> 16, 0x1a) && near(pixel >> 8, 0x23) && near(pixel, 0x32);
      if (card) {
        // A run is counted at the moment it reaches 12 pixels, so a card counts once however tall
        // it is, and a stretch of 11 pixels or fewer is ignored.
        if (++length == 12) ++runs;
      } else {
        length = 0;
      }
    }
    XDestroyImage(image);
    return runs;
  }

 private:
  Display* display_;
};

// Seconds from spawn until three cards show; nothing on time-out.
std::optional<double> wait_for_cards(const ScreenProbe& screen, Clock::time_point spawned, seconds limit) {
  // Asks for three runs because the loading placeholder alone makes one. The time includes the
  // last capture and up to one pause of 5 ms, so it is slightly later than the paint itself.
  while (Clock::now() - spawned < limit) {
    if (screen.card_runs() >= 3) return duration<double>(Clock::now() - spawned).count();
    std::this_thread::sleep_for(milliseconds(5));
  }
  return std::nullopt;
}

// Keeps the cards of a stopped window from being taken for those of the next, which would end its
// timing at once. After 10 s it returns even if cards still show.
void wait_until_gone(const ScreenProbe& screen) {
  const auto deadline = Clock::now() + seconds(10);
  while (screen.card_runs() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
}

// ---- figures ---------------------------------------------------------------

double median(std::vector<double> v) {
  // No values give NAN, which ratio() turns into "-". An even count gives the mean of the middle
  // two: 1, 2, 3, 10 gives 2.5.
  if (v.empty()) return NAN;
  std::ranges::sort(v);
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Nearest-rank percentile: the result is one of the measured values, not an interpolation. With
// 200 values, p = 0.99 gives rank 198, so index 197 after sorting, and two values lie above it.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::ranges::sort(v);
  // The clamp below keeps the rank between 1 and the number of values, so p = 0 gives the smallest
  // value and does not index before the start.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

// Picks the numbers that follow "roundtrip_ms " (13 characters) on one line of a log. Other output
// before or after that line does no harm; without the marker the list is empty.
std::vector<double> roundtrip_times(const std::string& output) {
  std::vector<double> out;
  const auto at = output.find("roundtrip_ms ");
  if (at == std::string::npos) return out;
  std::istringstream in(output.substr(at + 13));
  std::string line;
  std::getline(in, line);
  std::istringstream numbers(line);
  double ms = 0;
  while (numbers >> ms) out.push_back(ms);
  return out;
}

// Binds to port 0 so that the kernel picks a free port, reads which one it was and closes the
// socket without ever listening. Connections to it are refused for as long as no other program
// takes the port.
std::uint16_t closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// ---- the app's bridge, timed from its page -----------------------------------

int g_roundtrips = 200;

void time_bridge() {
  using zenvara_app::shell::testing::evaluate;
  WebKitWebView* view = zenvara_app::shell::testing::find_web_view();
  const std::string length = "return (await window.__ORBELIN__.invoke('get_trajectory', {missionId: 'artemis-2'})).length;";
  const std::string samples =
      zenvara_app::shell::testing::wait_for(view, length, "241", seconds(180), milliseconds(500));
  if (samples != "241") {
    std::printf("no 241-sample trajectory (last answer: %s)\n", samples.c_str());
  } else {
    // Timed once the refresh has stored everything (3 s without news of
    // samples), so that the page's own work on new samples does not queue
    // the calls: the round trip on a quiet page. A JSON array of numbers,
    // printed as the numbers alone.
    std::string times = evaluate(view, fmt::format(R"(
      await new Promise((resolve) => {{
        let quiet = setTimeout(resolve, 3000);
        setTimeout(resolve, 60000);
        window.__ORBELIN__.listen('trajectories:updated', () => {{
          clearTimeout(quiet);
          quiet = setTimeout(resolve, 3000);
        }});
      }});
      const times = [];
      for (let i = 0; i < {}; i++) {{
        const t0 = performance.now();
        await window.__ORBELIN__.invoke('get_trajectory', {{missionId: 'artemis-2'}});
        times.push(performance.now() - t0);
      }}
      return times;)",
                                                   g_roundtrips));
    std::erase_if(times, [](char c) { return c == '[' || c == ']'; });
    std::ranges::replace(times, ',', ' ');
    std::printf("roundtrip_ms %s\n", times.c_str());
  }
  std::fflush(stdout);
  std::_Exit(0);
}

int bridge_child() {
  auto started = standin::Standin::start();
  if (!started) {
    std::fprintf(stderr, "stand-in: %s\n", started.error().c_str());
    return 1;
  }
  auto standin = std::move(*started);
  zenvara_core::service::ServiceSettings settings;
  settings.horizons_url = standin->horizons_url();
  settings.dsn_url = standin->dsn_url();
  settings.loader = zenvara_core::missions_config::MissionsLoader(zenvara_core::missions_config::MissionsLoader::BuiltIn{});
  settings.request_pause = milliseconds{20};
  auto* runtime = new zenvara_core::runtime::Runtime();
  const auto hook = zenvara_app::setup_hook(runtime->executor(), settings);
  auto config = zenvara_app::orbelin_config();
  // main sets this variable when the app chose software rendering, so that the round trips run in
  // the same mode. A value that can't be parsed leaves the configured mode as it is.
  if (const char* rendering = std::getenv("ORBELIN_RENDERING"))
    if (auto request = zenvara_app::shell::parse_rendering_request(rendering)) config.rendering = *request;
  zenvara_app::shell::App app(
      std::move(config),
      [&](zenvara_app::shell::AppHandle handle) {
        auto outcome = hook(handle);
        // Queued instead of called directly, so that the hook can return first and time_bridge
        // starts from the running main loop.
        g_idle_add_once([](gpointer) { time_bridge(); }, nullptr);
        return outcome;
      },
      zenvara_app::command_handler(runtime->executor()));
  (void)app.run();
  // Reached only when the app's loop ends before time_bridge has ended the process, so it reports
  // failure.
  std::_Exit(1);
}

// ---- the benchmark -----------------------------------------------------------

struct Idle {
  double cpu_percent = NAN;
  Memory memory;
};

// Text for the ratio column, such as "1.50x" for 3 and 2. A figure that was not measured (NAN) or
// a zero divisor gives "-".
std::string ratio(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0) return "-";
  return fmt::format("{:.2f}x", a / b);
}

}  // namespace

int main(int argc, char** argv) {
  std::string app_path;
  std::string bare_path;
  int window_s = 30;
  int runs = 3;
  bool start_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--start-only") {
      start_only = true;
      continue;
    }
    // Taken before the paths are checked, since the child gets neither --app nor --bare. The
    // following argument is the number of round trips.
    if (flag == "--bridge-child" && i + 1 < argc) {
      g_roundtrips = std::atoi(argv[i + 1]);
      return bridge_child();
    }
    // The flags below take a value, so a last argument standing alone ends the parsing and the
    // defaults stay in force.
    if (i + 1 >= argc) break;
    if (flag == "--app") app_path = argv[++i];
    else if (flag == "--bare") bare_path = argv[++i];
    else if (flag == "--seconds") window_s = std::atoi(argv[++i]);
    else if (flag == "--runs") runs = std::atoi(argv[++i]);
  }
  if (app_path.empty() || bare_path.empty()) {
    std::fputs("usage: orbelin-app-bench --app PATH --bare PATH [--seconds 30] [--runs 3] [--start-only]\n", stderr);
    return 2;
  }
  // The program's own resolved path, needed to start it again as the bridge child whatever the
  // current directory or the way it was called.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const seconds window{window_s};
  const std::string logs = std::filesystem::temp_directory_path() / fmt::format("orbelin-app-bench-{}", getpid());
  std::filesystem::create_directories(logs);

  auto started = standin::Standin::start();
  if (!started) {
    std::fprintf(stderr, "stand-in: %s\n", started.error().c_str());
    return 1;
  }
  auto standin = std::move(*started);
  const std::map<std::string, std::string> app_env = {
      {"ORBELIN_HORIZONS_URL", standin->horizons_url()},
      {"ORBELIN_DSN_URL", standin->dsn_url()},
      {"MISSIONS_CONFIG_URL", ""},
      {"NO_COLOR", "1"},
      {"NO_AT_BRIDGE", "1"},
  };
  auto no_trajectories_env = app_env;
  no_trajectories_env["ORBELIN_HORIZONS_URL"] = fmt::format("http://127.0.0.1:{}/api/horizons.api", closed_port());

  ScreenProbe screen;
  std::printf("Window 1400x900 under DISPLAY=%s; CPU over %d s after settling; %d start-up runs each\n",
              std::getenv("DISPLAY"), window_s, runs);
  std::fflush(stdout);

  // Which mode the app chose, so that the bare window renders the same way.
  std::string rendering_line = "unknown";
  // Extended after the first app start and before the first bare start, so all bare windows run
  // with the same mode and sandbox setting.
  std::vector<std::string> bare_args = {bare_path};
  bool sandboxed = false;

  // Start-up, alternating app and bare window.
  std::vector<double> app_start;
  std::vector<double> bare_start;
  for (int run = 0; run < runs; ++run) {
    {
      // The clock is read before spawn(), so creating the process counts as part of the start-up
      // time.
      const auto spawned = Clock::now();
      const Child child = spawn({app_path}, app_env, logs + "/app-start.log");
      // A run that times out adds no value, so the medians cover successful runs only; the closing
      // line of the report shows how many there were.
      if (auto t = wait_for_cards(screen, spawned, seconds(60))) app_start.push_back(*t);
      std::this_thread::sleep_for(milliseconds(500));
      stop(child);
      wait_until_gone(screen);
      // Read after stop(), when the app has ended, and before the next run empties the same file.
      const std::string log = read_file(child.log_path);
      const auto at = log.find("Rendering: ");
      if (run == 0 && at != std::string::npos) {
        rendering_line = log.substr(at, log.find('\n', at) - at);
        if (rendering_line.starts_with("Rendering: software")) bare_args.insert(bare_args.end(), {"--rendering", "software"});
        // The same process model: the sandbox's helpers count in both trees.
        sandboxed = log.find("runs in the bubblewrap sandbox") != std::string::npos;
        if (sandboxed) bare_args.insert(bare_args.end(), {"--sandbox", "on"});
      }
    }
    {
      const auto spawned = Clock::now();
      const Child child = spawn(bare_args, {}, logs + "/bare-start.log");
      if (auto t = wait_for_cards(screen, spawned, seconds(60))) bare_start.push_back(*t);
      std::this_thread::sleep_for(milliseconds(500));
      stop(child);
      wait_until_gone(screen);
    }
  }
  std::printf("App: %s; web process %s\n", rendering_line.c_str(),
              sandboxed ? "in the bubblewrap sandbox (the bare window's too)" : "without a sandbox");
  if (start_only) {
    const auto runs_text = [](const std::vector<double>& v) {
      std::string out;
      for (const double t : v) fmt::format_to(std::back_inserter(out), " {:.3f}", t);
      return out;
    };
    std::printf("spawn to cards painted, Orbelin (s):%s\n", runs_text(app_start).c_str());
    std::printf("spawn to cards painted, bare window (s):%s\n", runs_text(bare_start).c_str());
    std::printf("medians %.3f s / %.3f s: %s\n", median(app_start), median(bare_start),
                ratio(median(app_start), median(bare_start)).c_str());
    return 0;
  }
  std::fflush(stdout);

  // One idle run from start to stop: wait for the cards, optionally for the end of the refresh,
  // let things settle for 10 s, then measure CPU and after it memory. A run whose cards never show
  // is reported but still measured.
  const auto idle = [&](const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                        const std::string& name, bool wait_for_trajectories) {
    Idle out;
    standin->clear_requests();
    const auto spawned = Clock::now();
    const Child child = spawn(argv, env, logs + "/" + name + ".log");
    if (!wait_for_cards(screen, spawned, seconds(60))) {
      std::printf("%s: the cards never showed\n", name.c_str());
    }
    if (wait_for_trajectories) {
      // The refresh is done when Horizons has been quiet for 5 s.
      std::size_t seen = 0;
      auto last_change = Clock::now();
      const auto deadline = Clock::now() + seconds(240);
      while (Clock::now() < deadline) {
        const auto n = standin->requests_to(standin::Service::horizons).size();
        if (n != seen) {
          seen = n;
          // Each new request restarts the 5 s of quiet, and n > 0 keeps the silence before the
          // first request from counting as the end. If the last request is seen at 12 s, the wait
          // ends at the first check after 17 s. The limit of 240 s holds in any case.
          last_change = Clock::now();
        } else if (n > 0 && Clock::now() - last_change > seconds(5)) {
          break;
        }
        std::this_thread::sleep_for(milliseconds(200));
      }
      std::printf("%s: %zu Horizons requests until the refresh ended\n", name.c_str(), seen);
    }
    std::this_thread::sleep_for(seconds(10));
    out.cpu_percent = tree_cpu_percent(child.pid, window);
    out.memory = memory(child.pid);
    stop(child);
    wait_until_gone(screen);
    std::printf("%s: %.2f %% of a core, %d processes, RSS %.1f MiB, PSS %.1f MiB\n", name.c_str(), out.cpu_percent,
                out.memory.processes, out.memory.rss_kib / 1024.0, out.memory.pss_kib / 1024.0);
    for (const auto& line : out.memory.breakdown) std::printf("    %s\n", line.c_str());
    std::fflush(stdout);
    return out;
  };

  // Interleaved, run after run; the medians go into the table.
  std::vector<Idle> app_without_runs;
  std::vector<Idle> app_with_runs;
  std::vector<Idle> bare_runs;
  std::vector<Idle> bare_plot_runs;
  auto bare_plot_args = bare_args;
  bare_plot_args.insert(bare_plot_args.end(), {"--plot", "on"});
  for (int run = 1; run <= runs; ++run) {
    std::printf("-- idle run %d of %d\n", run, runs);
    bare_runs.push_back(idle(bare_args, {}, "bare-idle", false));
    bare_plot_runs.push_back(idle(bare_plot_args, {}, "bare-idle-with-plot", false));
    app_without_runs.push_back(idle({app_path}, no_trajectories_env, "app-idle-without-trajectories", false));
    app_with_runs.push_back(idle({app_path}, app_env, "app-idle-with-trajectories", true));
  }
  // The run of median CPU stands for its kind.
  const auto typical = [](std::vector<Idle> v) {
    // Picks a real run instead of averaging, so CPU and memory in the table come from the same
    // process tree. Three runs give index 1; four also give index 1, the lower of the middle two.
    std::ranges::sort(v, {}, &Idle::cpu_percent);
    return v[(v.size() - 1) / 2];
  };
  const auto raw = [](const std::vector<Idle>& v) {
    std::string out;
    for (const auto& i : v) out += fmt::format(" {:.2f}", i.cpu_percent);
    return out;
  };
  std::printf("idle CPU of each run (%% of a core): bare%s; bare with plot%s; app without trajectories%s; app with "
              "trajectories%s\n",
              raw(bare_runs).c_str(), raw(bare_plot_runs).c_str(), raw(app_without_runs).c_str(),
              raw(app_with_runs).c_str());
  const Idle bare_plot = typical(bare_plot_runs);
  const Idle app_without = typical(app_without_runs);
  const Idle app_with = typical(app_with_runs);
  const Idle bare = typical(bare_runs);

  // Round trips: the app's shell and commands in a child of ours; the bare
  // window's bare call to its own scheme.
  std::vector<double> app_trips;
  std::vector<double> bare_trips;
  {
    std::map<std::string, std::string> env = {{"NO_AT_BRIDGE", "1"}, {"NO_COLOR", "1"}};
    if (rendering_line.starts_with("Rendering: software")) env["ORBELIN_RENDERING"] = "software";
    const Child child = spawn({self, "--bridge-child", "200"}, env, logs + "/bridge.log");
    int status = 0;
    // Blocks until the child ends by itself, which time_bridge does after printing. The log is
    // read only after that, when the whole line has been written.
    waitpid(child.pid, &status, 0);
    stop(child);
    app_trips = roundtrip_times(read_file(child.log_path));
    wait_until_gone(screen);
    auto args = bare_args;
    // The same number of round trips as the app's child gets, so the percentiles of both rest on
    // equally many samples.
    args.insert(args.end(), {"--roundtrip", "200"});
    const Child bare_child = spawn(args, {}, logs + "/bare-roundtrip.log");
    waitpid(bare_child.pid, &status, 0);
    stop(bare_child);
    bare_trips = roundtrip_times(read_file(bare_child.log_path));
  }

  const double app_s = median(app_start);
  const double bare_s = median(bare_start);
  std::printf("\n%-44s %14s %14s %9s  %s\n", "", "Orbelin", "bare window", "ratio", "target");
  std::printf("%-44s %13.3fs %13.3fs %9s  <= 1.2x bare\n", "spawn to cards painted (median)", app_s, bare_s,
              ratio(app_s, bare_s).c_str());
  // The label is an argument and has a plain '%', while a percent sign in the format string itself
  // must be doubled.
  std::printf("%-44s %13.2f%% %13.2f%% %9s\n", "idle CPU, no trajectories (% of a core, median)", app_without.cpu_percent,
              bare.cpu_percent, ratio(app_without.cpu_percent, bare.cpu_percent).c_str());
  std::printf("%-44s %13.2f%% %13.2f%% %9s  <= 3%% of a core, <= 1.3x bare\n", "idle CPU, trajectories loaded (median)",
              app_with.cpu_percent, bare.cpu_percent, ratio(app_with.cpu_percent, bare.cpu_percent).c_str());
  std::printf("%-44s %13.2f%% %13.2f%% %9s\n", "  the same against the bare window with a plot", app_with.cpu_percent,
              bare_plot.cpu_percent, ratio(app_with.cpu_percent, bare_plot.cpu_percent).c_str());
  std::printf("%-44s %12.1fM %12.1fM %9s  <= 1.1x bare\n", "summed RSS of the tree (MiB)", app_with.memory.rss_kib / 1024.0,
              bare.memory.rss_kib / 1024.0,
              ratio(static_cast<double>(app_with.memory.rss_kib), static_cast<double>(bare.memory.rss_kib)).c_str());
  std::printf("%-44s %12.1fM %12.1fM %9s\n", "  the same against the bare window with a plot",
              app_with.memory.rss_kib / 1024.0, bare_plot.memory.rss_kib / 1024.0,
              ratio(static_cast<double>(app_with.memory.rss_kib), static_cast<double>(bare_plot.memory.rss_kib)).c_str());
  std::printf("%-44s %12.1fM %12.1fM %9s\n", "summed PSS of the tree (MiB)", app_with.memory.pss_kib / 1024.0,
              bare.memory.pss_kib / 1024.0,
              ratio(static_cast<double>(app_with.memory.pss_kib), static_cast<double>(bare.memory.pss_kib)).c_str());
  // An empty list of trips gives NAN here, so the rows below are still printed, with nan and "-",
  // and the counts in the last line show why.
  const double app_p50 = percentile(app_trips, 0.5);
  const double app_p99 = percentile(app_trips, 0.99);
  const double bare_p50 = percentile(bare_trips, 0.5);
  const double bare_p99 = percentile(bare_trips, 0.99);
  std::printf("%-44s %12.2fms %12.2fms %9s\n", "get_trajectory round trip, 241 samples, p50", app_p50, bare_p50,
              ratio(app_p50, bare_p50).c_str());
  std::printf("%-44s %12.2fms %12.2fms %9s  p99 <= 5 ms\n", "get_trajectory round trip, 241 samples, p99", app_p99,
              bare_p99, ratio(app_p99, bare_p99).c_str());
  std::printf("(round trips: %zu app, %zu bare; start-up runs: %zu app, %zu bare; logs in %s)\n", app_trips.size(),
              bare_trips.size(), app_start.size(), bare_start.size(), logs.c_str());
  return 0;
}
