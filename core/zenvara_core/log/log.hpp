#pragma once
// The process-wide logger: records with a level, a target (the emitting
// module's path, such as "zenvara_core::service") and a one-line message,
// written one line each after a filter string has let them through.

#include <chrono>
#include <cstdio>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace zenvara_core::log {

/// Record levels, most severe first. `off` only appears in filters.
enum class Level : int { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

std::string_view level_name(Level level);

/// The filter shared by the app and the tools.
inline constexpr std::string_view kDefaultFilter = "info,zenvara_core=debug,zenvara_app=debug";

/// Environment variable whose valid value replaces the default filter wholly.
inline constexpr const char* kFilterVariable = "SPDLOG_LEVEL";
/// Environment variable that, set and non-empty, turns colour escapes off.
inline constexpr const char* kNoColorVariable = "NO_COLOR";

/// Comma-separated directives: a bare level sets the default; "target=level"
/// applies to every target that begins with that text, the longest match winning.
class Filter {
 public:
  /// Nothing when any directive is malformed or the text holds none.
  static std::optional<Filter> parse(std::string_view text);

  Level level_for(std::string_view target) const;
  bool enabled(Level level, std::string_view target) const {
    return level != Level::off && static_cast<int>(level) <= static_cast<int>(level_for(target));
  }

 private:
  Level default_level_ = Level::error;
  std::vector<std::pair<std::string, Level>> directives_;
};

/// Longest message a written record carries, in bytes after escaping.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024;

/// `text` made safe for a terminal line, as records are written: line feed,
/// carriage return and tab become spaces; other C0 controls, DEL and bytes
/// that are not UTF-8 are written "\x1b"; C1 controls, U+2028, U+2029 and
/// the bidirectional controls "\u{202e}". Beyond `max_bytes` of output the
/// rest is left out and "… (N bytes more)" says how much of `text` that was.
std::string printable(std::string_view text, std::size_t max_bytes = kMaxMessageBytes);

/// "2026-04-01T22:35:12.123456Z": the UTC time stamp of a record, whatever
/// the local time zone is.
std::string utc_time_stamp(std::chrono::system_clock::time_point when);

enum class Stream { standard_output, standard_error };

/// How the process-wide logger filters and writes: what a process entry
/// chose, from its environment, before anything is logged.
struct Settings {
  Filter filter;
  /// Colour escapes around the time stamp, level and target.
  bool color = true;

  /// The filter in `SPDLOG_LEVEL` when it holds a valid one, otherwise
  /// `default_filter`, silently; colour unless `NO_COLOR` is set and not
  /// empty. Reads nothing but `lookup` (a variable's value, or null when it
  /// is not set).
  static Settings from_environment(const std::function<const char*(const char* name)>& lookup,
                                   std::string_view default_filter = kDefaultFilter);
};

struct InstallError {
  std::string text;
};

/// Installs the process-wide logger once. Fails when one is installed already.
std::expected<void, InstallError> try_install(Settings settings, Stream stream = Stream::standard_output);

/// True when a record of this level and target would be written (or captured).
bool enabled(Level level, std::string_view target);

/// Writes one record; the message is expected to be one line.
void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(level, target)) write(level, target, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(Level::trace, target, format, std::forward<Args>(args)...);
}

/// One record as seen by a `Capture`.
struct Record {
  Level level;
  std::string target;
  std::string message;
  bool operator==(const Record&) const = default;
};

/// Collects every record of every level and target written while it lives,
/// from any thread, whatever the installed filter. For tests.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  /// Messages of the records with this target, in order.
  std::vector<std::string> messages(std::string_view target) const;
  bool contains(Level level, std::string_view target, std::string_view message) const;

  void push(Record record);

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace zenvara_core::log
