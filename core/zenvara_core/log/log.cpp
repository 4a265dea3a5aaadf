/*
 * Decides which log records pass, formats them as single lines and hands them to spdlog, which
 * serves as a plain output stream here. try_install publishes one filter and logger for the
 * process through an atomic pointer; before that, write reaches nothing but live captures. A
 * Capture registers itself while it exists and receives records of any level but off, whatever the
 * filter says. When both locks are needed, the registry mutex is taken before a capture's own.
 */
#include "zenvara_core/log/log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/enum_texts.hpp"
#include "zenvara_core/text/excerpt.hpp"
#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::log {
namespace {

// Each level's name, as records and filters spell it.
constexpr std::array<text::EnumText<Level>, 6> kLevelNames{{
    {Level::off, "off"},
    {Level::error, "error"},
    {Level::warn, "warn"},
    {Level::info, "info"},
    {Level::debug, "debug"},
    {Level::trace, "trace"},
}};
static_assert(text::in_declaration_order(kLevelNames));

// A level's name in any letter case; "warning" is taken for "warn" too.
std::optional<Level> parse_level(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  if (lower == "warning") return Level::warn;
  return text::enum_value(kLevelNames, lower);
}

bool valid_target(std::string_view target) {
  // The unsigned char parameter matters: std::isalnum is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  return !target.empty() && std::ranges::all_of(target, [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// What try_install publishes. Readers take no lock, so the filter and colour must not change once
// the pointer is set.
struct Installed {
  Filter filter;
  std::shared_ptr<spdlog::logger> logger;
  bool color = false;
};

// Set once by try_install and never freed: the logger lives as long as the process.
std::atomic<Installed*> g_installed{nullptr};

// Live captures. Guarded by g_captures_mutex; g_capture_count lets the hot
// path skip the mutex when no test is capturing.
std::mutex g_captures_mutex;
std::vector<Capture*> g_captures;
std::atomic<int> g_capture_count{0};

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[32m";
    case Level::debug: return "\x1b[34m";
    case Level::trace: return "\x1b[35m";
    // Not reached through write, which drops this level before formatting.
    case Level::off: break;
  }
  return "";
}

std::string format_line(Level level, std::string_view target, std::string_view message, bool color) {
  const std::string stamp = utc_time_stamp(std::chrono::system_clock::now());
  const std::string upper = text::ascii_upper(level_name(level));
  // One line whatever the message holds, and nothing a terminal would obey:
  // messages carry text from the network.
  const std::string safe_target = printable(target, 256);
  const std::string safe = printable(message);
  if (color) {
    // The colour codes stand outside the padded field, so the width of 5 counts letters alone:
    // INFO gets one leading space and lines up with ERROR.
    return fmt::format("\x1b[2m{}\x1b[0m {}{:>5}\x1b[0m \x1b[2m{}:\x1b[0m {}", stamp, level_colour(level), upper,
                       safe_target, safe);
  }
  return fmt::format("{} {:>5} {}: {}", stamp, upper, safe_target, safe);
}

// C1 controls, the two Unicode line breaks and the bidirectional controls:
// terminals act on the first, and the others make a line read differently
// from what it holds.
bool escaped_code_point(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Copies text piece by piece, where a piece is one character or its escape, so a cut never splits
// either. The limit applies to the escaped output, and the closing note comes on top of it. With a
// limit of 4, "ab" followed by byte 0x01 keeps "ab", as the 4 characters of \x01 would make 6, and
// the note counts 1 byte left.
std::string printable(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes) + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    const std::size_t length = text::utf8_sequence_length(rest);
    std::string piece;
    if (length == 0) {
      // No valid sequence starts here. One byte is escaped and the scan resumes at the next, so a
      // stray byte does not swallow good text after it.
      piece = fmt::format("\\x{:02x}", static_cast<unsigned char>(rest[0]));
    } else if (length == 1) {
      const auto c = static_cast<unsigned char>(rest[0]);
      if (c == '\n' || c == '\r' || c == '\t') {
        piece = " ";
      } else if (c < 0x20 || c == 0x7F) {
        piece = fmt::format("\\x{:02x}", c);
      } else {
        piece.assign(1, static_cast<char>(c));
      }
    } else if (const std::uint32_t c = text::decode_utf8(rest.substr(0, length)); escaped_code_point(c)) {
      piece = fmt::format("\\u{{{:x}}}", c);
    } else {
      piece.assign(rest.substr(0, length));
    }
    if (out.size() + piece.size() > max_bytes) {
      out += text::kEllipsis;
      // Counts bytes of the input not yet shown, not of the escaped output.
      out += text::bytes_more(text.size() - i);
      return out;
    }
    out += piece;
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::string utc_time_stamp(std::chrono::system_clock::time_point when) {
  // Days and time of day by arithmetic: no time-zone database, no localtime().
  using namespace std::chrono;
  // Rounds down rather than toward zero, so times before 1970 work as well: one microsecond before
  // the epoch gives 1969-12-31T23:59:59.999999Z, with no negative time of day.
  const auto micro = floor<microseconds>(when);
  const auto day = floor<days>(micro);
  const year_month_day date{day};
  const hh_mm_ss time_of_day{micro - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time_of_day.hours().count(), time_of_day.minutes().count(), time_of_day.seconds().count(),
                     time_of_day.subseconds().count());
}

std::string_view level_name(Level level) {
  const std::string_view name = text::enum_text(kLevelNames, level);
  return name.empty() ? "?" : name;
}

// Reads a comma-separated list in which a bare level sets the default and target=level adds a
// directive. "info, net=debug" gives info with debug for targets that start with net. Empty items
// are skipped, but one bad item refuses the whole text, and so does a text with no item at all.
std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  bool any = false;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const auto directive = text::trim(text.substr(0, comma), text::kSpaceTab);
    // The last item has no comma after it; emptying the text ends the loop.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (directive.empty()) continue;
    const auto eq = directive.find('=');
    if (eq == std::string_view::npos) {
      const auto level = parse_level(directive);
      if (!level) return std::nullopt;
      filter.default_level_ = *level;
    } else {
      const auto target = text::trim(directive.substr(0, eq), text::kSpaceTab);
      const auto level = parse_level(text::trim(directive.substr(eq + 1), text::kSpaceTab));
      if (!level || !valid_target(target)) return std::nullopt;
      filter.directives_.emplace_back(std::string(target), *level);
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return filter;
}

Settings Settings::from_environment(const std::function<const char*(const char* name)>& lookup,
                                    std::string_view default_filter) {
  Settings settings;
  std::optional<Filter> filter;
  if (const char* value = lookup(kFilterVariable); value != nullptr) filter = Filter::parse(value);
  // Reached when the variable is unset or does not parse. If the default does not parse either,
  // the filter that Settings starts with stays.
  if (!filter) filter = Filter::parse(default_filter);
  if (filter) settings.filter = std::move(*filter);
  const char* no_color = lookup(kNoColorVariable);
  // An empty value counts as unset; any other content turns colour off, even "0".
  settings.color = no_color == nullptr || *no_color == '\0';
  return settings;
}

// The longest matching prefix wins, wherever it stands in the list. With net=warn and
// net::http=debug, "net::http::client" gets debug and "net::dns" gets warn. The match is on
// characters, not on whole name parts, so net covers "network" too.
Level Filter::level_for(std::string_view target) const {
  Level level = default_level_;
  std::size_t longest = 0;
  for (const auto& [prefix, directive_level] : directives_) {
    // Later directives of the same length override earlier ones.
    if (target.starts_with(prefix) && prefix.size() >= longest) {
      longest = prefix.size();
      level = directive_level;
    }
  }
  return level;
}

std::expected<void, InstallError> try_install(Settings settings, Stream stream) {
  // Spares building a logger that cannot be used. Two callers may both get past this point, so the
  // exchange further down has the final say.
  if (g_installed.load(std::memory_order_acquire) != nullptr) {
    return std::unexpected(InstallError{"a logger is already installed"});
  }
  std::shared_ptr<spdlog::sinks::sink> sink;
  if (stream == Stream::standard_output) {
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  } else {
    sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  }
  // Prints the message alone, since format_line has already put in the time, level and target.
  sink->set_pattern("%v");
  auto logger = std::make_shared<spdlog::logger>("orbelin", std::move(sink));
  // The logger lets everything through because the filter has already decided, and flushing on the
  // lowest level sends out each line at once.
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  auto installed =
      std::make_unique<Installed>(Installed{std::move(settings.filter), std::move(logger), settings.color});
  Installed* expected = nullptr;
  // One caller can win this exchange; a loser's unique_ptr frees what it built. The release half
  // pairs with the acquire loads in enabled and write, so they see a fully built object.
  if (!g_installed.compare_exchange_strong(expected, installed.get(), std::memory_order_acq_rel)) {
    return std::unexpected(InstallError{"a logger is already installed"});
  }
  installed.release();  // owned by the process from here on
  return {};
}

bool enabled(Level level, std::string_view target) {
  if (level == Level::off) return false;
  // Captures take records of any level, so a caller that asks first must not skip the message
  // while one is live.
  if (g_capture_count.load(std::memory_order_acquire) > 0) return true;
  const Installed* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr && installed->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::off) return;
  if (g_capture_count.load(std::memory_order_acquire) > 0) {
    std::lock_guard lock(g_captures_mutex);
    // Captures get the raw message, without escaping or cutting. Each push takes over a record of
    // its own.
    for (Capture* capture : g_captures) capture->push(Record{level, std::string(target), std::string(message)});
  }
  const Installed* installed = g_installed.load(std::memory_order_acquire);
  // Checked again because enabled also says yes for a capture alone, and the installed logger must
  // still follow its filter.
  if (installed == nullptr || !installed->filter.enabled(level, target)) return;
  // A fixed spdlog level: the real one is already in the text.
  installed->logger->log(spdlog::level::info, format_line(level, target, message, installed->color));
}

Capture::Capture() {
  std::lock_guard lock(g_captures_mutex);
  g_captures.push_back(this);
  // Changed under the same mutex as the list, so the two agree whenever it is free.
  g_capture_count.fetch_add(1, std::memory_order_acq_rel);
}

Capture::~Capture() {
  // Waits for a write that is handing out records; once the entry is erased, no later write can
  // reach this object.
  std::lock_guard lock(g_captures_mutex);
  std::erase(g_captures, this);
  g_capture_count.fetch_sub(1, std::memory_order_acq_rel);
}

void Capture::push(Record record) {
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // logging.
  return records_;
}

std::vector<std::string> Capture::messages(std::string_view target) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& record : records_) {
    if (record.target == target) out.push_back(record.message);
  }
  return out;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(records_, [&](const Record& r) {
    return r.level == level && r.target == target && r.message == message;
  });
}

}  // namespace zenvara_core::log
