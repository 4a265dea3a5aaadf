#pragma once
// Subcommands of orbelin-tool. Each *_command.cpp defines one and registers
// it with a static `Registration`.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zenvara_core/service/settings.hpp"

namespace orbelin_tool {

struct Command {
  std::string name;
  std::string usage;    // e.g. "catalogue [FILE]"
  std::string summary;  // one line for --help
  /// Arguments after the subcommand's name, and what the environment chose
  /// for the data service (read once by main). The process logger is
  /// installed, writing to standard error. Returns the process exit code.
  std::function<int(std::span<const std::string_view> args, const zenvara_core::service::ServiceSettings& settings)>
      run;
};

struct Registration {
  explicit Registration(Command command);
};

/// The whole content of the regular file at `path`, byte for byte, at most
/// `max_bytes` of it; otherwise why not (the system's text, not a regular
/// file, larger than the limit).
std::expected<std::string, std::string> read_file(const std::string& path, std::uint64_t max_bytes);

/// An error text from a reader, made safe for the terminal the way log lines
/// are: it may quote the file's own bytes.
std::string printable_error(std::string_view text);

}  // namespace orbelin_tool
